// recordsprobe.exe: shows the installer's message boxes, progress dialog
// and summary dialog for the UI driver scripts in ui/. The first word of
// the command line picks the scene; the exit code tells what the user
// answered.
//   boxes             an error box, then a Yes/No question: exit 11 for Yes, 10 for No
//   automatic         an error box in automatic mode (not shown): exit 3
//   automatic-errors  the same with errors asked for in automatic mode: exit 4
//   progress          the progress dialog until its Cancel ends the run (exit 1)
//   summary           the summary with all four offers: exit 16 + the ticks
//                     (1 run program, 2 open item, 4 open page, 8 view log)
#include <string.h>

#include "app/common/MessageBoxes.h"
#include "app/common/ProgressDialog.h"
#include "app/common/SummaryDialog.h"
#include "app/common/RunContext.h"
#include "app/program/Startup.h"
#include "format/InstallerSettings.h"
#include "system/Windows.h"
#include "ui/MessagePump.h"

namespace {

void SetUpRun(HINSTANCE instance) {
    Handles().applicationCaption = "Lanthorn Setup";
    Handles().instance = instance;
    Handles().messageBoxIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    StringTable& strings = Settings().strings;
    strings.languageNames.AppendNew()->Assign("Deutsch");
    const struct {
        StringRow row;
        const char* text;
    } texts[] = {
        {StringRow::ProgressPreparing, "Dateien werden kopiert"}, {StringRow::QuestionCaption, "Frage"},    {StringRow::ErrorCaption, "Fehler"},     {StringRow::CancelQuestion, "Installation abbrechen?"},
        {StringRow::ProgressHeading, "Installation laeuft"},    {StringRow::InstallDone, "Fertig."},   {StringRow::InstallDoneCaption, "Abschluss"},  {StringRow::CancelButton, "Abbrechen"},
        {StringRow::ProgressTitle, "Probe Setup"},           {StringRow::YesButton, "Ja"},        {StringRow::NoButton, "Nein"},       {StringRow::SummaryOpenDocumentation, "Liesmich oeffnen"},
        {StringRow::SummaryRunProduct, "Programm starten"},      {StringRow::SummaryViewLog, "Protokoll ansehen"},             {StringRow::SummaryVisitWebSite, "Webseite oeffnen"},
    };
    for (const auto& t : texts) strings.Set(t.row, 0, String(t.text));
}

HWND CreateBackground(HINSTANCE instance) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1);
    windowClass.lpszClassName = "ProbeBackground";
    RegisterClassA(&windowClass);
    return CreateWindowA("ProbeBackground", "Probe Background", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                         nullptr, instance, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    SetUpRun(instance);
    String scene(commandLine ? commandLine : "");
    scene.Trim();
    InstallerSettings& settings = Settings();

    if (scene.Equals("boxes")) {
        ShowError("Etwas ist schiefgegangen.");
        return AskYesNo("Weiter?", "Probe Question") ? 11 : 10;
    }
    if (scene.Equals("automatic") || scene.Equals("automatic-errors")) {
        // The run mode as start-up applies it: no error boxes in automatic
        // mode unless the settings ask for them.
        if (scene.Equals("automatic-errors")) settings.flags |= SettingsFlag::ShowErrorsInAutomaticMode;
        SetErrorBoxesShown(settings.Has(SettingsFlag::ShowErrorsInAutomaticMode));
        ShowError("Nur mit Fehlermeldungen im automatischen Modus.");
        return scene.Equals("automatic") ? 3 : 4;
    }
    if (scene.Equals("progress")) {
        Handles().backgroundWindow = CreateBackground(instance);
        settings.flags |= SettingsFlag::ShowProgressDialog;
        OpenProgressDialog(settings, false, false);
        SetProgress(50);
        SetProgressMessage(StringRow::ProgressPreparing);
        // Until Cancel, confirmed, asks to end the run: the sequence then
        // ends it.
        for (int i = 0; i < 1200; ++i) {
            PumpMessages();
            if (CancelRequested()) return 1;
            Sleep(50);
        }
        return 99;
    }
    if (scene.Equals("summary")) {
        Handles().backgroundWindow = CreateBackground(instance);
        settings.flags |= SettingsFlag::OfferLogView;
        settings.summaryRunProgram = "%InstallDir%\\tool.exe";
        settings.summaryOpenItem = "%InstallDir%\\liesmich.txt";
        settings.summaryOpenPage = "http://example.com/";
        CommandLineOptions options;
        RunContext run(settings, options);
        ShowSummary(run);
        const RunChoices& chosen = run.choices;
        return 16 + (chosen.runProgramChosen ? 1 : 0) + (chosen.openItemChosen ? 2 : 0) +
               (chosen.openPageChosen ? 4 : 0) + (chosen.viewLogChosen ? 8 : 0);
    }
    return 2;
}
