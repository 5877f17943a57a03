#pragma once

#include <QComboBox>

// The match-type box of a condition field. A screen reader hears it by its own name
// ("Телефон: тип сравнения"), then its chosen item, and finds its list of items under it.
class MatchTypeBox : public QComboBox {
    Q_OBJECT
public:
    explicit MatchTypeBox(QWidget* parent = nullptr);

    // Marks the chosen item selected in the list too (Qt does it only when the list opens),
    // so that a screen reader that reads the list's selection hears the chosen type.
    void selectChosenInList();
};
