// The main window: the keyboard, the links, the text view and the stripes.
#pragma once

#include "forms/form.h"
#include "forms/widgets.h"


namespace content {
struct Section;
}

class TMainbox : public forms::Form {
public:
    forms::Picture* Image1 = nullptr;
    forms::Label* Label1 = nullptr;  // the title strip
    forms::Label* Label2 = nullptr;  // the red stripe
    forms::Label* Label3 = nullptr;  // the status stripe
    forms::Memo* Memo1 = nullptr;

    void OpenSection(const content::Section& row);
    void Label1Click();
    void Label11Click();
    void FormClose(forms::CloseAction& action);

protected:
    void BuildFromLayout() override;
};

extern TMainbox* Mainbox;
