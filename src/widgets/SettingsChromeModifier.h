#pragma once

class QWidget;

// The look shared by the settings forms (the key import sheet, the API key
// sheet, the theme editor): the form draws no background of its own and the
// window background colour of the system palette fills its whole area.
class SettingsChromeModifier
{
public:
    static void apply(QWidget* form);
};
