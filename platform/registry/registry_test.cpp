/*
 * Tests Registry against a fresh temporary folder per test, whose configuration subfolder does not
 * exist until a write creates it. The cases cover reads that ignore case across separate objects,
 * absence without a file, listing sub-keys and the existence of ancestors, rewriting and deleting
 * values and keys, a damaged file that must survive untouched, and the default folder's choice
 * from the environment. New Registry objects are mixed with long-lived ones to show each call
 * works from the file alone.
 */
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sorvex::registry {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The trailing backslash is ignored by the registry, so appending a sub-key name still gives a
// usable path.
const char* kProfiles = "SOFTWARE\\Ordaxis\\Conexiones\\";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sorvex-registry-XXXXXX").string();
        // mkdtemp replaces the Xs with a unique suffix; TearDown removes the whole tree.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root / "config" / "sorvex";  // not there yet: the first write creates it
    }
    void TearDown() override { fs::remove_all(root); }

    // Raw file text; a missing file gives an empty string.
    std::string fileText() const {
        std::ifstream in(folder / "registry.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
    fs::path folder;
};

TEST_F(RegistryTest, ValuesAreReadBackAfterRecreatingTheObjectWhateverTheCase) {
    {
        Registry registry(folder);
        registry.writeString(std::string(kProfiles) + "Local", "Tipo de acceso", "1");
        // Backslashes in the data are stored as written; only key paths are split.
        registry.writeString(std::string(kProfiles) + "Local", "Directorio de datos", "C:\\Ordaxis datos\\");
        registry.writeString("SOFTWARE\\Quenzor\\", "Impresora", "Impresora de tickets Ñandú");
        registry.writeString("SOFTWARE\\Quenzor\\VALMORA", "TIMER", "30");
    }
    Registry registry(folder);
    EXPECT_EQ(registry.readString("\\Software\\ordaxis\\CONEXIONES\\local\\", "Tipo de Acceso"), "1");
    EXPECT_EQ(registry.readString(std::string(kProfiles) + "Local", "Directorio de Datos"), "C:\\Ordaxis datos\\");
    EXPECT_EQ(registry.readString("SOFTWARE\\Quenzor", "impresora"), "Impresora de tickets Ñandú");
    EXPECT_EQ(registry.readString("software\\quenzor\\valmora", "timer"), "30");
}

TEST_F(RegistryTest, MissingKeysAndValuesAreAbsentWithoutError) {
    Registry registry(folder);
    // No file at all.
    EXPECT_EQ(registry.readString(kProfiles, "Tipo de acceso"), std::nullopt);
    EXPECT_TRUE(registry.subKeyNames(kProfiles).empty());
    EXPECT_FALSE(registry.keyExists(kProfiles));
    // Reads alone never create the folder.
    EXPECT_FALSE(fs::exists(folder));

    registry.writeString("SOFTWARE\\Quenzor", "Impresora", "HP");
    // A missing value under an existing key and a sub-key never written both read as absent.
    EXPECT_EQ(registry.readString("SOFTWARE\\Quenzor", "TIMER"), std::nullopt);
    EXPECT_EQ(registry.readString("SOFTWARE\\Quenzor\\VALMORA", "TIMER"), std::nullopt);
    EXPECT_TRUE(registry.subKeyNames(kProfiles).empty());
    EXPECT_FALSE(registry.keyExists(kProfiles));
}

TEST_F(RegistryTest, SubKeysAreListedOnceInAlphabeticalOrderRegardlessOfCase) {
    Registry registry(folder);
    registry.writeString(std::string(kProfiles) + "Local", "Protocolo", "0");
    registry.writeString(std::string(kProfiles) + "remota", "Nombre del servidor", "servidor01");
    registry.writeString(std::string(kProfiles) + "Bodega Ñ", "Protocolo", "0");
    // Differs from the first key only in case, so it adds to the same entry and its spelling is
    // not listed.
    registry.writeString("Software\\Ordaxis\\Conexiones\\LOCAL", "Tipo de acceso", "1");  // same key

    // Sorted as if all lowercase, so the capital B and the lowercase r fall in alphabetical order.
    EXPECT_THAT(registry.subKeyNames("software\\ordaxis\\conexiones"), ElementsAre("Bodega Ñ", "Local", "remota"));
    EXPECT_THAT(registry.subKeyNames("SOFTWARE\\Ordaxis"), ElementsAre("Conexiones"));
    EXPECT_TRUE(registry.keyExists("SOFTWARE\\ORDAXIS"));  // an ancestor of a written key
    EXPECT_TRUE(registry.keyExists(std::string(kProfiles) + "bodega ñ"));
    // Existence goes by whole segments, so the start of a segment's name does not count.
    EXPECT_FALSE(registry.keyExists(std::string(kProfiles) + "Bodega"));
    EXPECT_EQ(registry.readString(std::string(kProfiles) + "Local", "Tipo de acceso"), "1");
    EXPECT_EQ(registry.readString(std::string(kProfiles) + "Local", "Protocolo"), "0");
}

TEST_F(RegistryTest, RewritingAValueKeepsTheOthersAndDeletingLeavesTheKey) {
    Registry registry(folder);
    const std::string key = std::string(kProfiles) + "Local";
    registry.writeString(key, "Tipo de acceso", "1");
    registry.writeString(key, "Nombre del servidor", "antiguo");
    // Same name in other case: the data is replaced and no second value appears.
    registry.writeString(key, "NOMBRE DEL SERVIDOR", "nuevo");

    EXPECT_EQ(registry.readString(key, "Nombre del servidor"), "nuevo");
    EXPECT_EQ(registry.readString(key, "Tipo de acceso"), "1");

    EXPECT_TRUE(registry.deleteValue(key, "tipo de acceso"));
    // A second delete finds nothing, nor does a delete under a key never written.
    EXPECT_FALSE(registry.deleteValue(key, "tipo de acceso"));
    EXPECT_FALSE(registry.deleteValue("SOFTWARE\\Nada", "X"));
    EXPECT_EQ(registry.readString(key, "Tipo de acceso"), std::nullopt);
    EXPECT_EQ(Registry(folder).readString(key, "Nombre del servidor"), "nuevo");
    EXPECT_TRUE(registry.keyExists(key));
    // Only the file remains in the folder: the temporary file of each write was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsValuesAndSubKeysAndLeavesItsSiblings) {
    Registry registry(folder);
    const std::string local = std::string(kProfiles) + "Local";
    registry.writeString(local, "Tipo de acceso", "1");
    registry.writeString(local + "\\Extra", "X", "1");
    registry.writeString(std::string(kProfiles) + "Local2", "Tipo de acceso", "0");
    registry.writeString("SOFTWARE\\Quenzor", "Impresora", "HP");

    // A path in other case removes Local and its sub-key Extra; Local2 starts with the same text
    // but is a sibling segment and survives.
    EXPECT_TRUE(registry.deleteKey("software\\ordaxis\\conexiones\\LOCAL"));
    EXPECT_FALSE(registry.keyExists(local));
    EXPECT_FALSE(registry.keyExists(local + "\\Extra"));
    EXPECT_EQ(registry.readString(local, "Tipo de acceso"), std::nullopt);
    EXPECT_THAT(registry.subKeyNames(kProfiles), ElementsAre("Local2"));
    EXPECT_FALSE(registry.deleteKey(local));
    EXPECT_FALSE(registry.deleteKey(""));  // not the whole registry

    // The last profile goes, and with it the branch that held nothing else.
    EXPECT_TRUE(Registry(folder).deleteKey(std::string(kProfiles) + "Local2"));
    // The older object sees the deletion because every call rereads the file; the emptied branch
    // is gone while the other branch keeps its value.
    EXPECT_FALSE(registry.keyExists(kProfiles));
    EXPECT_FALSE(registry.keyExists("SOFTWARE\\Ordaxis"));
    EXPECT_EQ(registry.readString("SOFTWARE\\Quenzor", "Impresora"), "HP");
}

TEST_F(RegistryTest, ADamagedFileReadsAsEmptyAndIsNotOverwritten) {
    fs::create_directories(folder);
    // JSON cut off before its closing braces.
    const std::string damaged = "{\"SOFTWARE\\\\Quenzor\": {\"Impresora\": \"HP\"";  // cut short
    std::ofstream(folder / "registry.json") << damaged;

    Registry registry(folder);
    // Reads return nothing instead of throwing.
    EXPECT_EQ(registry.readString("SOFTWARE\\Quenzor", "Impresora"), std::nullopt);
    EXPECT_TRUE(registry.subKeyNames("SOFTWARE").empty());
    try {
        registry.writeString("SOFTWARE\\Quenzor", "Impresora", "Otra");
        FAIL() << "a write over a damaged file must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith("No se pudo leer el archivo de registro "));
    }
    // Deleting also refuses to touch the damaged file.
    EXPECT_THROW(registry.deleteKey("SOFTWARE\\Quenzor"), std::runtime_error);
    // The damaged text is still there byte for byte.
    EXPECT_EQ(fileText(), damaged);
}

TEST(RegistryFolder, FollowsXdgConfigHomeElseHomeConfig) {
    // Both variables are saved and restored so the process environment is left as it was found.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    setenv("HOME", "/home/tienda", 1);
    setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    EXPECT_EQ(defaultFolder(), fs::path("/srv/config/sorvex"));
    // An empty value falls back to HOME, the same as an unset one.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(defaultFolder(), fs::path("/home/tienda/.config/sorvex"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(defaultFolder(), fs::path("/home/tienda/.config/sorvex"));

    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
}  // namespace sorvex::registry
