// The running installer's payload (see InstallerPayload.h): the system's
// side of the portable payload readers. The settings reader gets this
// machine's folders, folder variables and WOW64 switch; the archive loading
// gets the progress display, the message boxes and the volume files.
#include "app/common/InstallerPayload.h"

#include "app/common/BackgroundWindow.h"
#include "app/common/FolderVariables.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RunContext.h"
#include "core/LittleEndian.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/WideText.h"
#include "system/Windows.h"

namespace {

DiskFile* g_file = nullptr;
int64 g_fileSize = 0;
PayloadSection g_section;
PayloadCursor g_payload;
uint64 g_storedFlags = 0;
void* g_wow64OldValue = nullptr;

// /a as given: an automatic run shows no window.
bool g_automaticOption = false;

// Called by the settings reader as soon as the window's first settings
// are read; the window paints from the settings as they fill. A run in
// automatic mode (/a, or the stored AutomaticMode, read before this) has
// no pages to stand behind and stays out of sight.
void ShowBackgroundWindow(const InstallerSettings& settings) {
    if (g_automaticOption || settings.Has(SettingsFlag::AutomaticMode)) return;
    CreateBackgroundWindow(Handles().instance, nullptr, settings);
}

bool SwitchOffWow64Redirection() { return DisableWow64FsRedirection(&g_wow64OldValue); }

void ExpandFolderVariables(String& text) { FolderVariables::Expand(text); }

class InstallerArchiveHost : public ArchiveHost {
public:
    void SetAutomatic(bool automatic) { automatic_ = automatic; }
    bool IsAutomatic() override { return automatic_; }
    void SetProgress(int percent) override { ::SetProgress(percent); }
    void SetProgressMessage(StringRow row) override { ::SetProgressMessage(row); }
    void WaitMinimumMessageTime() override { ::WaitMinimumMessageTime(); }
    bool AskOkCancel(const String& text, const String& caption) override {
        return ::AskOkCancel(text.CStr(), caption.CStr());
    }
    bool AskYesNo(const String& text, const String& caption) override {
        return ::AskYesNo(text.CStr(), caption.CStr());
    }
    DataReader* OpenVolume(const String& path, int64& size) override {
        volume_.Close();
        if (volume_.Open(path.CStr(), OpenExisting | NoWrite | ShareRead) != FileErrorCode::Success) return nullptr;
        size = volume_.Size();
        return &volume_;
    }
    void CloseVolume() override { volume_.Close(); }

private:
    bool automatic_ = false;
    DiskFile volume_;
};

// The archive reads its volumes through the host for as long as the file
// step runs.
InstallerArchiveHost g_archiveHost;

}  // namespace

void ReadInstallerPayload(DiskFile& file, const CommandLineOptions& options, PayloadHeader& header,
                          String& uninstallerImage) {
    g_file = &file;
    g_fileSize = file.Size();
    g_section = LocatePayload(file, g_fileSize);
    // The header, the size table and the settings block are read where the
    // loader put them, not from the file.
    PositionCursor(g_payload, GetModuleHandleW(nullptr), g_section);
    header = ReadPayloadHeader(g_payload);
    String block = LoadSettingsBlock(g_payload, header);
    g_storedFlags = block.Length() >= 8 ? LoadLittle64(block.CStr()) : 0;

    // The folder variables read the live values: expansions made while the
    // settings are read already see the product version and folders so far,
    // and the installation directory as /d: gives it.
    InstallerSettings& settings = Settings();
    FolderVariables::SetSources(&options.installDirectory, nullptr, &settings.sharedPath, &settings.productVersion);

    g_automaticOption = options.automatic;
    SettingsHost host;
    host.installerFileSize = g_fileSize;
    host.productNameOption = options.productName;
    host.createBackgroundWindow = ShowBackgroundWindow;
    host.disableWow64Redirection = SwitchOffWow64Redirection;
    host.commonFilesFolder = CommonDir;
    host.programFilesFolder = ProgramsDir;
    host.userProgramsFolder = UserProgramsDir;
    host.windowsFolder = WindowsDir;
    host.expandFolderVariables = ExpandFolderVariables;
    host.makeAbsolute = MakeAbsolute;
    // A payload of the old kind holds its texts in the system's code page.
    host.storedTextToUtf8 = AnsiTextToUtf8;
    ReadInstallerSettings(static_cast<String&&>(block), header, host);
    // The window was made part way through the settings; paint it again now
    // that its colours, bitmap and second line are read too.
    RedrawBackgroundWindow();

    uninstallerImage = BuildUninstallerImage(file, g_fileSize, g_section, header, settings);
}

uint64 StoredSettingsFlags() { return g_storedFlags; }

void* Wow64RedirectionOldValue() { return g_wow64OldValue; }

bool LoadInstallerArchive(const RunContext& run, LoadedArchive& archive) {
    g_archiveHost.SetAutomatic(run.automatic);
    return LoadArchive(g_payload, *g_file, g_fileSize, g_section, run.state.payloadHeader, run.settings,
                       ProgramDirectory(), g_archiveHost, archive);
}
