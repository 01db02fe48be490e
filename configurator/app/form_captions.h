#pragma once
// What the boxes bound to a column share: the limit the column sets, and the caption the user knows a
// box by, which the models' refusals name.
#include <string>

#include <QLineEdit>

namespace sorvex::configurator::app {

// The box holds at most `largo` characters; no limit when the column's length is unknown (0).
void PonLargoColumna(QLineEdit* e, int largo);
// The box's caption in its form, without the colon; "" when it has none.
std::string RotuloDeCampo(QWidget* w);

}  // namespace sorvex::configurator::app
