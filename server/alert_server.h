#pragma once
// The server's work without a window: own tables, the session step, the check
// cycle, alert messages and money drops. The main window calls it.
#include <cstdint>
#include <functional>
#include <string>

#include "shared/data_module.h"

namespace korvel {

// Fills "<EmpName>" then "<TrayNo>" (any letter case, left to right, no overlap).
std::string fillTemplate(const std::string& tmpl, const std::string& empName, const std::string& trayNo);
// "POSMSG." + the POS number as unsigned decimal of at least three digits.
std::string posMessageFileName(int32_t pos);

// The server's errors about the folder's files end with a line naming the
// working folder (withFolder), the settings file's too.
class AlertServer {
public:
    explicit AlertServer(TdmMain& dm);

    uint32_t CurrentSession = 0;
    bool FirstFetch = false;
    // Set by ClaimFolder when another server works in the folder: the session
    // step, the check, money drops and the start-up clean-up then leave the
    // folder alone.
    bool Refused = false;
    // Refused while running: a server started on the own tables after they
    // were replaced holds the claim now.
    bool ClaimLost = false;
    // Set by ClaimFolder: the folder's file system, when its locks stay on
    // this machine (another server through another mount is not refused).
    std::string LocalLockFileSystem;
    // Called after the alert set-up table was opened again (its file was
    // replaced, or its handle failed): whoever shows its rows reads them anew.
    std::function<void()> AlertTableReopened;

    // True when both own tables exist afterwards and tblKVPOSAlrt is open;
    // also when another server holds the folder, whose files are then left
    // alone (ClaimFolder says so). A file created meanwhile by another
    // program is used, never replaced.
    bool CreateDBFiles();
    // Taken by CreateDBFiles once the alert set-up table is open: false when
    // another server already works in this folder (it holds the claim on
    // that table).
    bool ClaimFolder();
    // The message the server shows once at its start when the folder's locks
    // stay on this machine; "" when they reach every machine.
    std::string FolderGuardMessage() const;
    // The session step: reads CONFIG.DBF, resets the money drops on a new
    // session, points the drawer, sales and payment tables at their files.
    void RefreshSession();
    // The check cycle: six copies, the query, an alert per qualifying row.
    void CheckTrays();
    // One check as the timer runs it: RefreshSession, then CheckTrays. Without
    // the settings open the template is unread and no alert is written from
    // it: false then, the check cycle waiting until they are read.
    bool Check();

    void WriteAlertMessage(int32_t pos, const std::string& message);
    void DeleteAllAlertFiles();
    // The forced alert for the query's current row.
    void ForceAlert();
    // Money drop (replace false) or correction (replace true) of one drawer's
    // declared amount, then the POS's alert file deleted. The caller runs the check.
    void ChangeDeclaredAmount(int32_t pos, int32_t drawNo, double amount, bool replace);

private:
    // At each check and before each money drop: an own table kept open whose
    // file is no longer the folder's under its name, or whose handle failed,
    // is opened again by name, the claim taken again.
    void KeepOwnTablesCurrent();
    void refuseIfAnotherServer() const;
    // The public steps above without the line naming the folder.
    bool createDBFiles();
    void refreshSession();
    void checkTrays();
    void changeDeclaredAmount(int32_t pos, int32_t drawNo, double amount, bool replace);
    void writeAlert(int32_t pos, const std::string& message);

    TdmMain& dm_;
};

}  // namespace korvel
