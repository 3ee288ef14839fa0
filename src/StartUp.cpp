/*
 * Starts the application, titles it, then creates the main and credits windows.
 */
#include "StartUp.h"

#include "About.h"
#include "Main.h"
#include "forms/application.h"

void StartUp()
{
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Тавремин"));
    Application->CreateForm(Mainbox);
    Application->CreateForm(Aboutbox);
}
