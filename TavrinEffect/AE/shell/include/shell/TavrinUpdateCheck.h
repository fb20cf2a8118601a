// The update check: once per load of the effect a thread asks the version-check service for the newest
// release; the parameter-UI update announces a newer one. The thread touches nothing but the version and
// the result, and never holds up the host: the transfer has connect and total time-outs, a reply cap
// and few redirects, and global setdown cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "TavrinParamsUi.h"

/// The setting that points the check elsewhere (tests use a server of their own); set but empty, it
/// switches the check off.
inline constexpr char kUpdateCheckAddressVariable[] = "DAUBRIX_UPDATE_CHECK_URL";
/// The product's download page, opened by the update widget.
inline constexpr char kDownloadPageAddress[] = "https://www.daubrix.com/downloadable/customer/products/";

/// The check's state, process-wide: 0 nothing pending, 1 running, 2 version read, 3 failed, 4 handled.
/// The request thread writes 2 or 3 as its last action; the parameter-UI update writes the others.
extern std::atomic<int32_t> pluginUpdaterResult;

/// The address the check asks: the service's own, or the setting's.
std::string UpdateCheckAddress();

/// The thread's body: fetches `url`, reads the version after `key` into *info and sets *result to 2
/// (read) or 3 (failed) as its last action; any exception inside counts as failed. Returns 0.
int getAppVersionFromServer(std::string url, std::string key, tavrin::VersionInfo* info,
                            std::atomic<int32_t>* result);

/// Global setup: initialises the HTTP library (on the calling, main thread) and starts the thread; an
/// empty address starts nothing. Never throws: a thread that cannot start leaves the check failed (3).
void StartUpdateCheck(const std::string& url);

/// Global setdown: cancels a transfer still running, joins the thread, cleans the HTTP library up.
void StopUpdateCheck();

/// The parameter-UI update's step: advances the result, joins an ended thread, writes `label` for a newer
/// version; the caller shows the notice when the step says so.
tavrin::UpdateNoticeStep TakeUpdateNotice(std::string& label);

/// The system's HTTP proxy as "host:port", or empty.
std::string getProxy();

// The transfer itself, one body per platform.

/// Process-wide set-up and clean-up of the HTTP library; main thread, once per load.
void UpdateTransferInit();
void UpdateTransferCleanup();
/// The longest a check's transfer may take, redirects included, on every platform.
inline constexpr long kUpdateTransferTotalSeconds = 30;
/// Fetches `url` into `reply` (at most the reply limit, redirects followed a few times); false on any
/// failure, a time-out, a reply over the limit or `cancel` becoming true.
bool FetchUpdateReply(const std::string& url, const std::string& proxy, std::string& reply,
                      const std::atomic<bool>& cancel);
