// The main window: the keyboard, the links, the text view and the stripes.
#pragma once

#include "forms/form.h"
#include "forms/widgets.h"

#include <string_view>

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

    // A control of the layout by its name, such as "Button16" or "Label7"; nullptr if none.
    forms::Control* FindControl(std::string_view name) const;

    void OpenSection(const content::Section& row);
    void Label1Click();
    void Label11Click();
    void FormClose(forms::CloseAction& action);

protected:
    void BuildFromLayout() override;

private:
    std::vector<forms::Control*> controls_;
};

extern TMainbox* Mainbox;
