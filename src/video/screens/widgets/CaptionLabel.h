#pragma once
// The caption strip of a screen tile: the centred camera or file name, coloured at
// paint time by the rule of the view it belongs to.

#include <QColor>
#include <QLabel>

#include <functional>
#include <optional>

struct TileCaptionColours {
    QColor text, background;
};

class CCaptionLabel : public QLabel {
public:
    // colours gives the caption's colours now; nullopt paints the default look.
    using ColourRule = std::function<std::optional<TileCaptionColours>()>;

    CCaptionLabel(ColourRule colours, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourRule m_colours;
};
