#pragma once
// The Magento article push (ArticulosMagento): every article of the account's list
// (ZELTAR_CATEGORIAS_ARTICULOS, as the configurator last built it) becomes or updates a Magento product
// with its price with tax (GET_PRECIO_ART, national currency, today; PRECIO_CON_IMPTO), its texts, its
// stock in the store's "default" source (CALC_DISP_ARTALM by the account's warehouse option) and its
// pictures (local files of ZELTAR_IMAGENES_ARTICULOS).
//
// Per article: a link row (ZELTAR_ARTICULOS_ENVIADOS) means the product exists: PUT of the product,
// then, unless the store keeps the stock (STOCK_EN_TIENDA "S"), removal and new stock of the source
// item and the stock sent into the link. Without a link: POST of the product, its stock, and the link
// written. Pictures: the product's gallery is read, and each picture of the article's list it lacks is
// sent in order, at its place in the list as position (the roles go with the list's first picture),
// until one fails: an upload that stopped half-way is completed by a later run, and repeated runs
// never pile up copies. A gallery entry matches a picture by the last segment of its "file", letter
// case ignored, allowing the store's renaming of uploads (each run of characters other than letters,
// digits, "_", "-", "." becomes "_"; a base name without an ASCII letter or digit becomes "file";
// "_" + digits before the extension for a repeated name). What this can still confuse: names the
// renaming makes equal ("a b.jpg" and "a_b.jpg"); a stored "a_1.jpg", the upload of "a_1.jpg", also
// stands for "a.jpg"; and every picture whose base has no ASCII letter or digit ("ñ.jpg", "写真.jpg")
// with any other such picture of the same extension and with a "file.jpg" put in the gallery by hand:
// once one of them is in the gallery the others count as sent. A run that finds none sends them all,
// but one added to the list later, or left out by an upload that stopped, is never sent. A refused
// request ends that article with its lines; the link is written only after the store took the stock,
// so a failed article leaves the link table as it was. Every run pushes every article; the pending
// stock changes (ZELTAR_ARTMOD_SALDOS_IN) are neither read nor cleared.
//
// Settings read: ctx.stores.magento (URL, Usuario, Contrasena, AgregaNotas, NoSincDesc,
// PrecioEnTienda, StockTienda, NoSincImg, TipoStock). Lines go to the event log only. Main transaction,
// committed once at the end. A product, stock or picture request without an answer ends the push (the
// store is down: every further article would wait out the time-out), as does any other failure: the
// line "Error al sincronizar artículos: " + the error's text, no summary lines, and a commit of what
// the push wrote, so the links of products already created are kept (a failed commit is ignored).
#include <string>
#include <vector>

#include "engine/core/engine_context.h"

namespace sorvex::engine::magento {

// The counters of one push (tests read them).
struct ResultadoPush {
    bool ok = false;  // the push reached its end
    int procesados = 0;
    int creados = 0;
    int actualizados = 0;
};

// The whole push. `token` is the store run's token: the account check empties it and sets it anew.
ResultadoPush ArticulosMagento(EngineContext& ctx, std::string& token);

// The file name and the picture type of a stored picture path ("C:\fotos\a.b.jpg" and "/fotos/a.b.jpg"
// give "a.b.jpg" and "jpeg"; "foto.PNG" gives type "PNG").
struct NombreImagen {
    std::string nombre;
    std::string tipo;
};
NombreImagen nombreImagen(const std::string& ruta);

// The bytes of a picture file; throws std::runtime_error with the reason when the file cannot be read
// or is not a JPEG, PNG, GIF, BMP or WebP picture by its first bytes.
std::string leeImagen(const std::string& ruta);

}  // namespace sorvex::engine::magento
