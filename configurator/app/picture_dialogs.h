#pragma once
// The dialogs opened from the article list: an article's pictures (TForm4 with web addresses,
// TfmImgMagento with local files), the copy of another account's pictures (TForm5), the marketplace
// keys of an article (TfmClavesArt) and a category's description (TForm6). Thin windows over the
// models of configurator/articles, which live for the whole run; the windows are built per showing.
#include <QDialog>

#include <string>

#include "configurator/articles/pictures.h"
#include "configurator/main/company_session.h"

class QComboBox;
class QLineEdit;

namespace sorvex::configurator::app {

class RejillaConjunto;

// The article and account a list dialog opens for.
struct ArticuloDeLista {
    std::string tienda;
    int tiendaLineaId = 0;
    int64_t articuloId = 0;
    std::string nombre;
};

class DialogoImagenes : public QDialog {
public:
    DialogoImagenes(articles::ImagenesArticulo& modelo, bool magento, ui::UiServices& ui, QWidget* padre = nullptr);
    // FormShow: the model restarts its transaction and reads the article's pictures.
    void inicia(const ArticuloDeLista& articulo);
    void done(int resultado) override;
    RejillaConjunto* rejilla() const { return rejilla_; }

private:
    void enfocaCelda();
    articles::ImagenesArticulo& m_;
    RejillaConjunto* rejilla_;
};

class DialogoCopiaImagenes : public QDialog {
public:
    DialogoCopiaImagenes(articles::CopiaImagenes& modelo, QWidget* padre = nullptr);
    void inicia(const std::string& tienda, int tiendaLineaId);

private:
    articles::CopiaImagenes& m_;
    QComboBox* marketplace_;
};

class DialogoClaves : public QDialog {
public:
    DialogoClaves(articles::ClavesArticulo& modelo, ui::UiServices& ui, QWidget* padre = nullptr);
    void inicia(const ArticuloDeLista& articulo);
    void done(int resultado) override;
    RejillaConjunto* rejilla() const { return rejilla_; }

private:
    articles::ClavesArticulo& m_;
    RejillaConjunto* rejilla_;
    QLineEdit* articulo_;
};

// "Descripción:" of a Mercado Libre category, read-only.
class DialogoDescripcion : public QDialog {
public:
    explicit DialogoDescripcion(const std::string& texto, QWidget* padre = nullptr);
};

// Openers, over the company session's models.
void abreImagenes(SesionEmpresa& sesion, const ArticuloDeLista& articulo, QWidget* padre);
void abreCopiaImagenes(SesionEmpresa& sesion, const std::string& tienda, int tiendaLineaId, QWidget* padre);
void abreClaves(SesionEmpresa& sesion, const ArticuloDeLista& articulo, QWidget* padre);

}  // namespace sorvex::configurator::app
