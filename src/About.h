// The borderless credits window shown while the program ends.
#pragma once

#include "forms/form.h"
#include "forms/widgets.h"

class TAboutbox : public forms::Form {
public:
    forms::Picture* Image1 = nullptr;
    forms::Label* Label2 = nullptr;  // the bottom line
    forms::PushButton* Button1 = nullptr;
    forms::Panel* Panel1 = nullptr;
    forms::Label* Label1 = nullptr;  // on the panel

    void Button1Click();

protected:
    void BuildFromLayout() override;
    void placeForModalShowing() override;
};

extern TAboutbox* Aboutbox;
