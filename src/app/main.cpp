// The program's entry point: the application object, its two windows, the run.
#include "About.h"
#include "Main.h"
#include "forms/application.h"

int main()
{
    forms::Application application;
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Тавремин"));
    Application->CreateForm(Mainbox);
    Application->CreateForm(Aboutbox);
    Application->Run();
    return 0;
}
