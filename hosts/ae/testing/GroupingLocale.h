// A process that writes numbers as a locale grouping thousands does ("1.000,5"): what a host that set the
// user's locale gives the plug-ins it loads. For tests of the writers of numbers a machine reads.
#pragma once

#include <locale>
#include <string>

namespace aehost {

/// While alive, the C++ global locale groups thousands with a point and marks decimals with a comma,
/// and so does the C library's LC_NUMERIC when `localedef` can compile such a locale (CLibraryGroups()).
/// Restores both on destruction. Not thread-safe: construct it before the plug-ins' threads write.
class ScopedGroupingLocale {
  public:
    ScopedGroupingLocale();
    ~ScopedGroupingLocale();
    ScopedGroupingLocale(const ScopedGroupingLocale&) = delete;
    ScopedGroupingLocale& operator=(const ScopedGroupingLocale&) = delete;

    /// Whether printf and its kin write numbers the grouping way too; why not, otherwise.
    bool CLibraryGroups() const { return m_cGroups; }
    const std::string& WhyNot() const { return m_whyNot; }

  private:
    std::locale m_previous;
    std::string m_previousNumeric;
    bool m_cGroups = false;
    std::string m_whyNot;
};

}  // namespace aehost
