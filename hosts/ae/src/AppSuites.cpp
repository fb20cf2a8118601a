/*
 * Serves the utility and persistent-data suites to plug-ins from one AppSuites instance, which the
 * static functions of AppSuiteFunctions reach through a file-level pointer. The constructor claims
 * that pointer, fills the two suite records with those functions and registers them, the utility
 * record under two versions. The destructor clears the pointer, so every callback needs a live
 * instance. Preferences live in a map keyed by (section, key) and guarded by m_mutex. Registration
 * appends plug-in names to a list, and the list's new length becomes the plug-in's ID.
 */
#include "aehost/AppSuites.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace aehost {

namespace {
// Set by the constructor and cleared by the destructor; every callback dereferences it through
// A().
AppSuites* activeApp = nullptr;
// The one blob there is; any non-null value names it.
AEGP_PersistentBlobH ApplicationBlob() {
    // Only the address of this static matters: it stays fixed for the program's life, and Find,
    // DoesKeyExist, GetString and SetString compare each handle they get against it.
    static int blob;
    return reinterpret_cast<AEGP_PersistentBlobH>(&blob);
}
}  // namespace

struct AppSuiteFunctions {
    static AppSuites& A() { return *activeApp; }

    // IDs count from 1, so the first name registered gets 1 and the second gets 2, and a repeated
    // name still gets a fresh ID. A non-zero m_refuseRegistration makes every registration fail
    // with that error and leaves the list untouched.
    static PF_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* id) {
        std::lock_guard<std::mutex> lock(A().m_mutex);
        if (name == nullptr || id == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        if (A().m_refuseRegistration != PF_Err_NONE) return A().m_refuseRegistration;
        A().m_registered.emplace_back(name);
        *id = static_cast<AEGP_PluginID>(A().m_registered.size());
        return PF_Err_NONE;
    }
    // Quiet-error brackets are accepted and do nothing.
    static PF_Err StartQuietErrors(void*) { return PF_Err_NONE; }
    static PF_Err EndQuietErrors(A_Boolean, void*) { return PF_Err_NONE; }

    static PF_Err GetApplicationBlob(AEGP_PersistentBlobH* blob) {
        *blob = ApplicationBlob();
        return PF_Err_NONE;
    }
    // Takes no lock; callers hold m_mutex while calling it and while using the returned pointer,
    // which points into the map and stays valid only until the map changes.
    static const std::string* Find(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key) {
        if (blob != ApplicationBlob() || section == nullptr || key == nullptr) return nullptr;
        const auto found = A().m_preferences.find({section, key});
        return found == A().m_preferences.end() ? nullptr : &found->second;
    }
    static PF_Err DoesKeyExist(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                               A_Boolean* exists) {
        std::lock_guard<std::mutex> lock(A().m_mutex);
        // Checking the blob before Find makes an unknown handle an error rather than a plain
        // missing key.
        if (blob != ApplicationBlob()) return PF_Err_BAD_CALLBACK_PARAM;
        *exists = Find(blob, section, key) != nullptr;
        return PF_Err_NONE;
    }
    static PF_Err GetString(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                            const A_char* fallback, A_u_long size, A_char* buffer, A_u_long* actual) {
        std::lock_guard<std::mutex> lock(A().m_mutex);
        if (blob != ApplicationBlob()) return PF_Err_BAD_CALLBACK_PARAM;
        const std::string* value = Find(blob, section, key);
        // A missing key takes the fallback, or the empty string when the fallback is null.
        const std::string text = value != nullptr ? *value : (fallback != nullptr ? fallback : "");
        // The count includes the terminating null, so a first call with a null buffer tells the
        // caller how big a buffer to allocate.
        if (actual != nullptr) *actual = static_cast<A_u_long>(text.size() + 1);
        if (buffer == nullptr || size == 0) return PF_Err_NONE;
        // Truncates to fit and always null-terminates: a value "abc" with size 3 writes "ab\0" and
        // reports actual as 4.
        const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        return PF_Err_NONE;
    }
    static PF_Err SetString(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key,
                            const A_char* value) {
        if (blob != ApplicationBlob() || section == nullptr || key == nullptr || value == nullptr)
            return PF_Err_BAD_CALLBACK_PARAM;
        // SetPreference takes the lock itself; an existing key is overwritten.
        A().SetPreference(section, key, value);
        return PF_Err_NONE;
    }
};

AppSuites::AppSuites(SuiteRegistry& registry) {
    // A second live instance would redirect the shared pointer under the first, so construction
    // refuses it.
    if (activeApp != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeApp = this;
    using F = AppSuiteFunctions;
    m_utility = {F::RegisterWithAEGP, F::StartQuietErrors, F::EndQuietErrors};
    m_persistent = {F::GetApplicationBlob, F::DoesKeyExist, F::GetString, F::SetString};
    registry.Register(&m_utility);
    // Version 11 serves the same record: the slots the plug-ins call keep their places.
    registry.Register(AEGP_UtilitySuite11::kName, AEGP_UtilitySuite11::kVersion, &m_utility);
    registry.Register(&m_persistent);
}

AppSuites::~AppSuites() {
    // If the pointer stayed set, later callbacks would dereference the destroyed object.
    activeApp = nullptr;
}

void AppSuites::SetPreference(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_preferences[{section, key}] = value;
}

}  // namespace aehost
