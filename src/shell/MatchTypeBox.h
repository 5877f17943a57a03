#pragma once

#include <QComboBox>

// The match-type box of a condition field. A screen reader hears it by its own name
// ("Телефон: тип сравнения") and then its chosen item: Qt's own accessible combo box gives
// the chosen item as the name on Linux, so three boxes of one page all sounded
// "Начинается с...".
class MatchTypeBox : public QComboBox {
    Q_OBJECT
public:
    explicit MatchTypeBox(QWidget* parent = nullptr);
};
