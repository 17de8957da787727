#include "ui/main_frame.h"

#include <direct.h>
#include <shlobj.h>

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/install.h"
#include "engine/product_profile.h"
#include "system/browser_launch.h"
#include "system/file_helpers.h"
#include "system/folder_checks.h"
#include "system/registry_records.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"
#include "toolkit/container.h"
#include "toolkit/progress.h"
#include "toolkit/ui_trace.h"
#include "ui/dialogs.h"
#include "ui/job_guard.h"
#include "ui/ui_messages.h"

namespace {

constexpr int kMoreHeight = 60;          // the extra settings panel
constexpr int kFinishHeight = 339;       // the finish page
constexpr UINT_PTR kSlideTimerId = 2019;
constexpr UINT kSlidePeriodMs = 3000;
constexpr int kSlideCount = 3;           // bg0.jpg .. bg2.jpg
// While a quit waits for the job to end, the window looks this often.
constexpr UINT_PTR kQuitTimerId = 2020;
constexpr UINT kQuitPollMs = 100;
constexpr int kFolderBufferSize = 4096;
constexpr char kProbeBytes[] = "09";

enum Page { kConfigPage = 0, kInstallingPage = 1, kFinishPage = 2 };

std::string Percent(int percent) { return std::to_string(percent) + "%"; }

}  // namespace

MainFrame::MainFrame()
    : m_sInstallDir(profile::kDefaultBaseFolder),
      m_quitConfirmation(SmartMessageBox),
      m_licenceViewer(eulaTxt),
      m_privacyViewer(privacypolicyTxt),
      m_folderWarning(PathMessageBox) {
  std::string baseFolder;
  std::string version;
  if (ReadInstallRegistry(ProductName, baseFolder, version) == 0) m_sInstallDir = baseFolder;
}

MainFrame::~MainFrame() {
  PostQuitMessage(0);
  JoinInstallThread();
  // The dialogs go with this object, their windows first (SkinDialog's
  // destructor), before the toolkit's own state goes at exit.
}

const char* MainFrame::GetWindowClassName() const { return kWindowClassName; }

void MainFrame::InitWindow() {
  SetControlText("edit_dir", AnsiToUtf8(m_sInstallDir));
  // The window buttons are pictures: screen readers read these names.
  if (toolkit::CControlUI* button = m_pm.FindControl("btn_min")) button->SetAccessibleName("R\xc3\xa9" "duire");
  if (toolkit::CControlUI* button = m_pm.FindControl("btn_close")) button->SetAccessibleName("Fermer");
}

std::string MainFrame::GetSkinFolder() { return std::string(); }

std::string MainFrame::GetSkinFile() { return "install.xml"; }

toolkit::UILIB_RESOURCETYPE MainFrame::GetResourceType() const { return toolkit::UILIB_ZIPRESOURCE; }

LPCSTR MainFrame::GetResourceID() const { return MAKEINTRESOURCEA(151); }

LPCSTR MainFrame::GetScaledPicturesResourceID() const { return MAKEINTRESOURCEA(152); }

LRESULT MainFrame::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) return TRUE;
  return FALSE;
}

void MainFrame::Notify(toolkit::TNotifyUI& msg) {
  if (msg.sType == "click") HandleClick(msg.pSender);
}

toolkit::CControlUI* MainFrame::CreateControl(const char*) { return nullptr; }

LRESULT MainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER: {
      BOOL handled = FALSE;
      OnTimer(uMsg, wParam, lParam, handled);
      break;  // never handled: the toolkit sees the timer too
    }
    case WM_INSTALL_PROGRESS:
      ShowProgress(static_cast<int>(wParam));
      return 0;
    case WM_INSTALL_STATUS:
      ShowStatus(static_cast<int>(wParam));
      return 0;
    case WM_CLOSE:
      // The job cannot be cancelled and calls back into this window until it
      // ends. While it installs, a close is refused; once it has reported its
      // outcome it only finishes (the end report, the browser's start), so
      // the windows go now and the process when the job is done.
      if (JobRunning()) {
        if (m_bOutcomeShown) Quit();
        return 0;
      }
      JoinInstallThread();
      break;
    case WM_SIZE:
      toolkit::UiTrace("window", "MarrowtideSetup",
                       wParam == SIZE_MINIMIZED ? std::string("minimized")
                                                : "size " + std::to_string(LOWORD(lParam)) + "x" +
                                                      std::to_string(HIWORD(lParam)));
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainFrame::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

LRESULT MainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  // Alt+F4, the system menu and the taskbar close through SC_CLOSE, which
  // the default procedure turns into WM_CLOSE: decided there.
  CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  return 0;
}

LRESULT MainFrame::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// The click table: the first name that matches acts.
void MainFrame::HandleClick(toolkit::CControlUI* sender) {
  const std::string& name = sender->GetName();
  if (name == "btn_close") {
    SetControlEnabled("btn_close", false);
    m_quitConfirmation.Show([this](bool quit) { OnQuitConfirmed(quit); });
  } else if (name == "btn_PrivacyPolicy") {
    SetControlEnabled("btn_PrivacyPolicy", false);
    m_privacyViewer.Show([this](bool result) { OnPrivacyPolicyClosed(result); });
  } else if (name == "btn_EULA") {
    SetControlEnabled("btn_EULA", false);
    m_licenceViewer.Show([this](bool result) { OnEulaClosed(result); });
  } else if (name == "btn_min") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == "btn_show_more") {
    ShowMore();
  } else if (name == "btn_hide_more") {
    HideMore();
  } else if (name == "btn_hide") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == "btn_select_dir") {
    ChooseFolder();
  } else if (name == "btn_install") {
    StartInstallation();
  } else if (name == "btn_exec") {
    StartProduct();
  }
}

void MainFrame::OnQuitConfirmed(bool quit) {
  if (!quit) {
    SetControlEnabled("btn_close", true);
    return;
  }
  Quit();
}

void MainFrame::Quit() {
  if (!JobRunning()) {
    JoinInstallThread();
    Close(1);
    return;
  }
  if (m_bQuitPending) return;
  // Joining here would freeze the window until the job ends (the browser's
  // start alone may take 30 s): it goes now, the process when the job is done.
  m_bQuitPending = true;
  for (SkinDialog* dialog : {&m_quitConfirmation, &m_licenceViewer, &m_privacyViewer, &m_folderWarning}) {
    if (dialog->GetHWND()) dialog->Hide();
  }
  ::ShowWindow(GetHWND(), SW_HIDE);
  toolkit::UiTrace("window", "MarrowtideSetup", "hidden");
  SetTimer(GetHWND(), kQuitTimerId, kQuitPollMs, nullptr);
}

void MainFrame::OnEulaClosed(bool) { SetControlEnabled("btn_EULA", true); }

void MainFrame::OnPrivacyPolicyClosed(bool) { SetControlEnabled("btn_PrivacyPolicy", true); }

void MainFrame::ShowMore() {
  m_bMoreShown = true;
  SetControlVisible("more_config_info", true);
  AddWindowHeight(kMoreHeight);
  SetControlVisible("btn_show_more", false);
  SetControlVisible("btn_hide_more", true);
}

void MainFrame::HideMore() {
  m_bMoreShown = false;
  AddWindowHeight(-kMoreHeight);
  SetControlVisible("btn_hide_more", false);
  SetControlVisible("btn_show_more", true);
  SetControlVisible("more_config_info", false);
}

void MainFrame::ChooseFolder() {
  char displayName[kFolderBufferSize] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = nullptr;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = "Choisir dossier d'installation";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  ScopedCoTaskMem<ITEMIDLIST> chosen(SHBrowseForFolderA(&info));
  if (!chosen) return;
  // SHGetPathFromIDListA writes at most MAX_PATH characters.
  char path[kFolderBufferSize] = {};
  if (!SHGetPathFromIDListA(chosen.unsafe_get(), path)) return;
  m_sInstallDir = path;
  SetControlText("edit_dir", AnsiToUtf8(m_sInstallDir));
}

void MainFrame::ShowPathWarning() { m_folderWarning.Show(nullptr); }

void MainFrame::StartInstallation() {
  toolkit::CControlUI* field = m_pm.FindControl("edit_dir");
  std::string baseFolder;
  // A folder the ANSI code page cannot spell would reach the system as
  // another path: it fails the check like a folder that cannot be used. So
  // does a relative one ("apps", "C:apps", "\\apps"), which names a
  // different folder depending on the current folder and drive.
  if (!field || Utf8ToAnsi(field->GetText(), baseFolder) != ERROR_SUCCESS || !IsFullPath(baseFolder) ||
      !FileExists(baseFolder)) {
    ShowPathWarning();
    return;
  }
  // A junction, symbolic link or mount point in the install folder's place
  // (which anyone may create under a shared base folder) would send the
  // probe, the clearing and the unpacking into another folder.
  // The same for a link anywhere between the drive's root and that folder.
  const std::wstring installFolder = AnsiToWide(baseFolder + profile::kProductFolder);
  if (FolderChainHasLink(installFolder)) {
    ShowPathWarning();
    return;
  }
  std::string target = baseFolder + "\\Marrowtide\\";
  bool ok = false;
  if (FileExists(target)) {
    ok = WriteFileBytes(target + profile::kProbeFileName, kProbeBytes, 2);
  } else {
    if (_mkdir(target.c_str()) != 0) {
      ShowPathWarning();
      return;
    }
    ok = WriteFileBytes(target + profile::kProbeFileName, kProbeBytes, 2);
  }
  if (!ok) {
    ShowPathWarning();
    return;
  }
  if (m_bMoreShown) HideMore();
  SetTimer(GetHWND(), kSlideTimerId, kSlidePeriodMs, nullptr);
  HideWindowButtons();
  SetControlText("progress_tip", "D\xc3\xa9marrage du t\xc3\xa9l\xc3\xa9" "chargement initial...");
  // The run's folders are fixed here, on the UI thread, from the text the
  // check used; the worker gets them in the job's context and touches no
  // control.
  m_bJobFinished = false;
  try {
    InstallContext context = ContextForBaseFolder(baseFolder);
    m_sInstallDir = context.installFolder;
    m_pInstallThread = std::make_shared<std::thread>(&MainFrame::InstallThreadProc, this, std::move(context));
  } catch (const std::exception&) {
    // No worker (no thread, or no memory for one): nothing runs, so the
    // wizard goes back to where it was.
    KillTimer(GetHWND(), kSlideTimerId);
    ShowWindowButtons();
    m_sInstallDir = baseFolder;
    ShowPathWarning();
    return;
  }
  if (auto* tab = dynamic_cast<toolkit::CTabLayoutUI*>(m_pm.FindControl("wizard_setup_tab"))) {
    tab->SelectItem(kInstallingPage);
  }
}

void MainFrame::InstallThreadProc(InstallContext context) {
  // Whatever the job throws ends it as a failure the window shows; the job
  // counts as finished in every case, so the window can close.
  JobGuard guard([this](int status) { OnInstallStatus(status); });
  guard.Run([&] {
    // The run's job, and the observer that passes its reports to this window.
    CallbackObserver observer;
    observer.progressCallback = [this](int percent, const std::string& text) { OnInstallProgress(percent, text); };
    observer.statusCallback = [&guard](int status) { guard.Report(status); };
    Install job(std::move(context), observer);
    job.Run();
  });
  // The last touch of this object from the worker: from here on the window
  // may close, and closing joins this thread first.
  m_bJobFinished = true;
}

bool MainFrame::JobRunning() const { return m_pInstallThread && !m_bJobFinished; }

void MainFrame::OnInstallProgress(int percent, const std::string&) {
  // The unpacking reports after every block it writes, thousands of times
  // for a large package, mostly the same percentage: a repeat would only
  // make the window thread look up and set what it already shows.
  if (percent == m_nPostedPercent) return;
  m_nPostedPercent = percent;
  PostMessage(WM_INSTALL_PROGRESS, static_cast<WPARAM>(percent));
}

void MainFrame::OnInstallStatus(int status) {
  PostMessage(WM_INSTALL_STATUS, static_cast<WPARAM>(status));
  if (status == DownloadFailed || status == UnpackFailed) {
    // On the worker: starting the browser may wait for it, which the UI
    // thread must not. The page is a help, not a step of the job: a failure
    // to open it (even for want of memory) changes nothing of the outcome.
    try {
      OpenUrlInDefaultBrowser(DownloadGuideUrl);
    } catch (...) {
    }
  }
}

void MainFrame::ShowProgress(int percent) {
  if (auto* bar = dynamic_cast<toolkit::CProgressUI*>(m_pm.FindControl("slr_progress"))) bar->SetValue(percent);
  SetControlText("progress_tip", Percent(percent));
}

void MainFrame::ShowStatus(int status) {
  toolkit::UiTrace("status", "MarrowtideSetup", std::to_string(status));
  // A step of the run: the bar at that step's place on the job's scale.
  if (std::optional<int> overall = InstallObserver::OverallProgressAt(status)) {
    ShowProgress(*overall);
    return;
  }
  switch (status) {
    case DownloadFailed:
      m_bOutcomeShown = true;
      SetControlText("progress_tip", "download error");
      // The job has failed for good: the user can close the wizard with the mouse.
      SetControlVisible("btn_close", true);
      SetControlVisible("btn_min", true);
      return;
    case UnpackFailed:
      m_bOutcomeShown = true;
      SetControlText("progress_tip", "Erreur de d\xc3\xa9" "compression");
      SetControlVisible("btn_close", true);
      SetControlVisible("btn_min", true);
      return;
    default:  // Finished, and any value the job does not report
      m_bOutcomeShown = true;
      KillTimer(GetHWND(), kSlideTimerId);
      SetWindowHeight(kFinishHeight);
      if (auto* tab = dynamic_cast<toolkit::CTabLayoutUI*>(m_pm.FindControl("wizard_setup_tab"))) {
        tab->SelectItem(kFinishPage);
      }
      ShowWindowButtons();
      return;
  }
}

LRESULT MainFrame::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (wParam == kQuitTimerId) {
    if (JobRunning()) return 0;
    KillTimer(GetHWND(), kQuitTimerId);
    JoinInstallThread();
    Close(1);
    return 0;
  }
  if (wParam != kSlideTimerId) return 0;
  if (++m_nSlideIndex > kSlideCount - 1) m_nSlideIndex = 0;
  char image[260];
  std::snprintf(image, sizeof(image), "file='bg%d.jpg'", m_nSlideIndex);
  if (toolkit::CControlUI* slide = m_pm.FindControl("progress_png")) slide->SetBkImage(image);
  return 0;
}

void MainFrame::StartProduct() {
  StartProgram(m_sInstallDir + "\\" + profile::kProductExe, m_sInstallDir);
  Quit();
}

void MainFrame::HideWindowButtons() {
  SetControlVisible("btn_close", false);
  SetControlVisible("btn_min", false);
}

void MainFrame::ShowWindowButtons() {
  SetControlVisible("btn_close", true);
  SetControlVisible("btn_min", true);
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

void MainFrame::SetWindowHeight(int height) {
  // A minimised window (btn_hide) would take a new size as its icon's and
  // come back at its old height when restored: it is restored first.
  if (IsIconic(GetHWND())) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT rc;
  GetWindowRect(GetHWND(), &rc);
  MoveWindow(GetHWND(), rc.left, rc.top, rc.right - rc.left, m_pm.Scale(height), TRUE);
}

void MainFrame::AddWindowHeight(int delta) {
  RECT rc;
  GetWindowRect(GetHWND(), &rc);
  MoveWindow(GetHWND(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top + m_pm.Scale(delta), TRUE);
}

void MainFrame::JoinInstallThread() {
  if (m_pInstallThread && m_pInstallThread->joinable()) m_pInstallThread->join();
  m_pInstallThread.reset();
}

void MainFrame::SetControlText(const char* name, const std::string& text) {
  if (toolkit::CControlUI* control = m_pm.FindControl(name)) control->SetText(text);
}

void MainFrame::SetControlVisible(const char* name, bool visible) {
  if (toolkit::CControlUI* control = m_pm.FindControl(name)) control->SetVisible(visible);
}

void MainFrame::SetControlEnabled(const char* name, bool enabled) {
  if (toolkit::CControlUI* control = m_pm.FindControl(name)) control->SetEnabled(enabled);
}
