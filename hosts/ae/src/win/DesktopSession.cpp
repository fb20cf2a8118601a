// On Windows the host's process is its own desktop session: the plug-ins read the system's pointer and
// clock, which no other run shares inside its own wine prefix or window station. Nothing is taken.
#include "aehost/DesktopSession.h"

namespace aehost {

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession() = default;

}  // namespace aehost
