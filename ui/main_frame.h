// MainFrame: the wizard window. Page 0 chooses the install base folder, page
// 1 follows the install job that a worker thread runs, page 2 starts the
// product. One instance per process; it deletes itself when its window is gone.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/install_context.h"
#include "toolkit/window_impl_base.h"
#include "ui/dialogs.h"

class MainFrame : public toolkit::WindowImplBase {
 public:
  static constexpr char kWindowClassName[] = "MarrowtideInstallGui";

  // Proposes the base folder of an earlier installation (the install record),
  // else "C:\Program Files (x86)".
  MainFrame();
  // Posts the quit message (exit code 0); joins a worker thread still
  // joinable; its dialogs and their windows go with it.
  ~MainFrame() override;

  const char* GetWindowClassName() const override;  // kWindowClassName
  void InitWindow() override;                       // puts the proposed folder into "edit_dir", names the window buttons
  std::string GetSkinFolder() override;             // ""
  std::string GetSkinFile() override;               // "install.xml"
  toolkit::UILIB_RESOURCETYPE GetResourceType() const override;  // UILIB_ZIPRESOURCE
  LPCSTR GetResourceID() const override;                         // ZIPRES 151
  LPCSTR GetScaledPicturesResourceID() const override;           // ZIPRES 152
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;       // Escape swallowed, Return not; no effect
  void Notify(toolkit::TNotifyUI& msg) override;                 // "click" goes to HandleClick
  toolkit::CControlUI* CreateControl(const char* pstrClass) override;  // none: built-in kinds only

  // Reacts to a click on the control (see the click table in the .cc).
  void HandleClick(toolkit::CControlUI* sender);
  // Result callbacks of the dialogs (UI thread).
  void OnQuitConfirmed(bool quit);  // true: Quit
  void OnEulaClosed(bool result);
  void OnPrivacyPolicyClosed(bool result);

  // The job's callbacks, called on the worker thread: each posts its effect
  // to the window, nothing else.
  void OnInstallProgress(int percent, const std::string& text);
  void OnInstallStatus(int status);

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  // The slideshow: WM_TIMER with the slideshow's id shows the next picture;
  // with the quit's id, ends a quit that waits for the job once it has ended.
  // Never marks the message handled.
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The worker thread's body: runs a job of its own with context, its
  // reports going to OnInstallProgress and OnInstallStatus. Never throws; a
  // job that throws ends as a failure (ui/job_guard.h).
  void InstallThreadProc(InstallContext context);

  // UI-thread halves of the job's callbacks.
  void ShowProgress(int percent);
  void ShowStatus(int status);

  void ShowMore();
  void HideMore();
  void ChooseFolder();
  void StartInstallation();
  void StartProduct();  // then Quit
  // Ends the wizard: at once when no job runs; otherwise (its outcome shown,
  // the job only finishing) hides every window now and closes when the job
  // has ended, without ever waiting on the window's thread.
  void Quit();
  void HideWindowButtons();
  void ShowWindowButtons();
  // Shows the folder warning.
  void ShowPathWarning();

  // Changes the window's height, keeping its left, top and width; heights are
  // form lengths, scaled to the window's display.
  void SetWindowHeight(int height);
  void AddWindowHeight(int delta);
  // Joins and releases the worker thread when there is one.
  void JoinInstallThread();
  // A worker exists and its job has not returned: a close by the system is refused.
  bool JobRunning() const;

  // Control helpers by name; each does nothing when the form lacks the control.
  void SetControlText(const char* name, const std::string& text);
  void SetControlVisible(const char* name, bool visible);
  void SetControlEnabled(const char* name, bool enabled);

  std::string m_sInstallDir;  // base folder until the installation starts, then the install folder (ANSI)
  bool m_bMoreShown = false;
  std::shared_ptr<std::thread> m_pInstallThread;
  int m_nSlideIndex = 0;
  // Set by the worker once Install::Run has returned (or thrown).
  std::atomic<bool> m_bJobFinished{false};
  // The job's outcome (finished or failed) is on the screen (UI thread).
  bool m_bOutcomeShown = false;
  // Quit waits for the job to end, the windows hidden (UI thread).
  bool m_bQuitPending = false;
  // The last percentage the worker posted (worker thread only; -1: none yet).
  int m_nPostedPercent = -1;

  // The dialogs, one of each, created on first use (UI thread).
  SkinDialog m_quitConfirmation;
  SkinDialog m_licenceViewer;
  SkinDialog m_privacyViewer;
  SkinDialog m_folderWarning;
};
