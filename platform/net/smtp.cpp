/*
 * Sends one mail through libcurl's SMTP support. sendMail cleans the sender and recipient
 * addresses, builds the whole message in memory (headers plus a base64 body), and lets libcurl
 * upload it through readChunk while replyLine keeps the server's error replies. Header text taken
 * from data goes through oneLine first, and a subject or sender name that is not plain ASCII
 * becomes RFC 2047 encoded words. On failure the result carries the server's last error reply and
 * libcurl's transport text, with the password masked out.
 */
#include "platform/net/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace sorvex::net {
namespace {

// Every run of CR and LF becomes one blank, so text from data can never start a new header or command.
std::string oneLine(const std::string& text) {
    // One blank replaces each run of breaks, so "a\r\n\r\nb" gives "a b".
    std::string out;
    out.reserve(text.size());
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) out += ' ';
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Only blanks and tabs are trimmed; the check above returns empty for text made only of them,
    // so last minus first never goes negative.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string address(const std::string& text) { return trimmed(oneLine(text)); }

std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four output characters for every started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += digits[v >> 6 & 63];
        out += digits[v & 63];
    }
    // One or two bytes left over: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

bool plainAscii(const std::string& text) {
    // Longer than 900 characters, containing "=?", or holding any control or non-ASCII byte means
    // the text must be encoded.
    return text.size() <= 900 && text.find("=?") == std::string::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// RFC 2047 UTF-8 words. Each word holds whole characters and stays well under the 75-character limit;
// the words are folded onto continuation lines.
std::string encodedWords(const std::string& text) {
    // 42 bytes make 56 base64 characters, so a word is 10 + 56 + 2 = 68 characters long.
    constexpr size_t kChunk = 42;  // 56 base64 characters per word
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(pos + kChunk, text.size());
        // Do not cut a UTF-8 sequence: back up over continuation bytes.
        while (end < text.size() && end > pos + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Each word after the first starts a folded line: CRLF and then a blank.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// A subject of plain printable ASCII goes as it is; anything else (accents, or text a reader would take
// for an encoded word) goes as encoded words.
std::string subjectHeader(const std::string& subject) { return plainAscii(subject) ? subject : encodedWords(subject); }

std::string dateHeader() {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The Date header is written in UTC with a fixed English day and month name, as RFC 5322
    // expects, not in the local locale.
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// "Name <address>": a plain ASCII name as a quoted string, any other as RFC 2047 words.
std::string fromHeader(const std::string& from, const std::string& name) {
    const std::string shown = trimmed(oneLine(name));
    // A blank or empty name leaves the bare address.
    if (shown.empty()) return from;
    // A name holding a quote or backslash is encoded, so it never has to be escaped inside the
    // quoted string.
    if (plainAscii(shown) && shown.find_first_of("\"\\") == std::string::npos)
        return "\"" + shown + "\" <" + from + ">";
    return encodedWords(shown) + " <" + from + ">";
}

std::string composeMessage(const std::string& from, const std::vector<std::string>& to, const MailMessage& message) {
    std::string out;
    out += "Date: " + dateHeader() + "\r\n";
    out += "From: " + fromHeader(from, message.fromName) + "\r\n";
    out += "To: ";
    // Recipients are folded one per continuation line; they already went through address(), so
    // none contains a break.
    for (size_t i = 0; i < to.size(); ++i) out += (i ? ",\r\n " : "") + to[i];
    out += "\r\n";
    out += "Subject: " + subjectHeader(oneLine(message.subject)) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += std::string("Content-Type: ") + (message.html ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    const std::string body = base64(message.body);
    // The base64 body is cut into lines of 76 characters, the most MIME allows.
    for (size_t pos = 0; pos < body.size(); pos += 76) out += body.substr(pos, 76) + "\r\n";
    return out;
}

struct Upload {
    const std::string* data;
    size_t offset = 0;
};

size_t readChunk(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // Hands libcurl the next piece of the message, as much as its buffer holds; returning 0 once
    // everything is sent ends the upload.
    const size_t n = std::min(size * count, upload->data->size() - upload->offset);
    std::memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// libcurl hands every server reply line of the SMTP dialogue to the header callback. The last reply
// with an error code is what the user reads when the send fails; a multi-line reply ("535-...",
// then "535 ...") is kept whole.
struct ServerReplies {
    std::string lastError;
    bool inMultiLine = false;
};

// Each reply line from the server arrives here with its CRLF. An error line that follows a "-"
// continuation line is added to the text already kept, so "535-a" then "535 b" gives "535-a 535
// b". Any other error line replaces what was kept, and any non-error line ends the continuation.
size_t replyLine(char* buffer, size_t size, size_t count, void* user) {
    auto* replies = static_cast<ServerReplies*>(user);
    std::string line(buffer, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const bool isError = line.size() >= 3 && (line[0] == '4' || line[0] == '5') &&
                         std::isdigit(static_cast<unsigned char>(line[1])) &&
                         std::isdigit(static_cast<unsigned char>(line[2]));
    if (isError) {
        replies->lastError = replies->inMultiLine ? replies->lastError + " " + line : line;
        replies->inMultiLine = line.size() > 3 && line[3] == '-';
    } else {
        replies->inMultiLine = false;
    }
    // Returning less than the full size would make libcurl abort the transfer.
    return size * count;
}

// Every occurrence of the password in the error text becomes "***"; an empty password changes
// nothing.
void removeAll(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos))
        text.replace(pos, secret.size(), "***");
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

SendResult sendMail(const SmtpSettings& settings, const MailMessage& message) {
    // A function-local static, so the global initialisation runs once, on the first call, and a
    // failure there fails every later call too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return {false, "No se pudo iniciar libcurl."};

    // Without a sender in the message, the login user is used as the sender.
    const std::string from = address(message.from.empty() ? settings.user : message.from);
    std::vector<std::string> to;
    for (const auto& item : message.to)
        if (auto a = address(item); !a.empty()) to.push_back(a);
    if (to.empty()) return {false, "El mensaje no tiene destinatarios."};

    // Everything the handle points at is declared before it, so it outlives the handle's clean-up
    // (which may still read the server's reply to QUIT).
    std::unique_ptr<curl_slist, SlistCleanup> recipients;
    for (const auto& a : to) {
        // curl_slist_append returns the head of the grown list, which still holds the old nodes.
        // The pointer is released before reset so the old head is not freed; the first append
        // starts a new list.
        curl_slist* grown = curl_slist_append(recipients.get(), a.c_str());
        if (!grown) return {false, "Memoria insuficiente."};
        recipients.release();
        recipients.reset(grown);
    }

    // smtps starts TLS at once, while smtp may later upgrade with STARTTLS; the host goes through
    // oneLine so it cannot break the URL.
    const std::string url = std::string(settings.ssl ? "smtps://" : "smtp://") + trimmed(oneLine(settings.host)) +
                            ":" + std::to_string(settings.port);
    const std::string data = composeMessage(from, to, message);
    Upload upload{&data};
    ServerReplies replies;
    // Declared here, before the handle, so the text given to CURLOPT_LOGIN_OPTIONS stays alive
    // while the handle can use it.
    std::string loginOptions;
    char transportError[CURL_ERROR_SIZE] = {};

    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) return {false, "No se pudo iniciar libcurl."};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // libcurl then uses no signals for its time-outs, which matters when other threads are
    // running.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy turns off every proxy, including those from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // On failure libcurl writes its detailed message into transportError.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, transportError);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.timeoutMs);
    // The peer's chain is verified, and with VERIFYHOST 2 the certificate must also match the host
    // name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    // CURLUSESSL_ALL makes the send fail if the server cannot switch to TLS, instead of going on
    // unencrypted.
    if (settings.startTls && !settings.ssl) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // A login is attempted only when both user and password are set.
    if (!settings.user.empty() && !settings.password.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
        // Selects the SASL mechanism, such as AUTH=LOGIN.
        if (!settings.authMethod.empty()) loginOptions = "AUTH=" + trimmed(oneLine(settings.authMethod));
        if (!loginOptions.empty()) curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, loginOptions.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, replyLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);

    const CURLcode code = curl_easy_perform(c);
    // The handle is cleaned up before the outcome is read, so whatever its clean-up delivers to
    // replyLine is already in replies.
    curl.reset();
    if (code == CURLE_OK) return {true, {}};

    std::string transport = transportError[0] ? transportError : curl_easy_strerror(code);
    // The server's reply comes first, with libcurl's text in brackets, as in "535 bad login (Login
    // denied)"; without a server error only libcurl's text is given.
    std::string error = replies.lastError.empty() ? transport : replies.lastError + " (" + transport + ")";
    // Masks the password wherever the server or libcurl may have echoed it.
    removeAll(error, settings.password);
    return {false, error};
}

}  // namespace sorvex::net
