#pragma once
// One page of the option dialog: filled from g_Settings when the dialog opens, and
// stored back into it, checked in its fixed order, when 設定 is pressed.

#include "app/OptionDlgCheck.h"

#include <QWidget>

class COptionPage : public QWidget {
public:
    using QWidget::QWidget;

    virtual void OnInitDialog() = 0;
    // Stores the page's values in order; the first refusal, if any.
    virtual std::optional<OptionRefusal> SaveSettings() = 0;
    // The control of a refused field of this page.
    virtual QWidget* ControlOf(OptionField field) const = 0;
};
