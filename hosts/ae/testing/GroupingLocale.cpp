#include "GroupingLocale.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace aehost {

namespace {

class GroupingPunctuation : public std::numpunct<char> {
  protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

#ifndef _WIN32
constexpr char kLocaleName[] = "grouping";

// The C locale but for its numbers. localedef warns of the categories POSIX leaves out (paper, name and
// the like) and writes the locale all the same: the compiled files tell whether it did.
constexpr char kLocaleSource[] = R"(comment_char %
escape_char /
LC_NUMERIC
decimal_point ","
thousands_sep "."
grouping 3
END LC_NUMERIC
LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_COLLATE
copy "POSIX"
END LC_COLLATE
LC_MONETARY
copy "POSIX"
END LC_MONETARY
LC_TIME
copy "POSIX"
END LC_TIME
LC_MESSAGES
copy "POSIX"
END LC_MESSAGES
)";

// The compiled locale, in a folder of its own that goes with the process.
class CompiledLocale {
  public:
    CompiledLocale() {
        std::error_code error;
        m_folder = std::filesystem::temp_directory_path(error) /
                   ("daubrix-grouping-locale-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder, error);
        const std::filesystem::path source = m_folder / "source";
        std::ofstream(source) << kLocaleSource;
        const std::filesystem::path compiled = m_folder / kLocaleName;
        const std::string command = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                    compiled.string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
        m_compiled = std::filesystem::exists(compiled / "LC_NUMERIC");
    }
    ~CompiledLocale() {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    /// Empty when localedef could not compile it.
    std::filesystem::path Folder() const { return m_compiled ? m_folder : std::filesystem::path(); }

  private:
    std::filesystem::path m_folder;
    bool m_compiled = false;
};
#endif

}  // namespace

ScopedGroupingLocale::ScopedGroupingLocale()
    : m_previous(std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation))),
      m_previousNumeric(std::setlocale(LC_NUMERIC, nullptr)) {
#ifdef _WIN32
    m_whyNot = "no localedef on Windows";
#else
    static const CompiledLocale compiled;
    if (compiled.Folder().empty()) {
        m_whyNot = "localedef could not compile a locale that groups thousands";
        return;
    }
    // Where the C library looks for locales by name.
    setenv("LOCPATH", compiled.Folder().c_str(), 1);
    m_cGroups = std::setlocale(LC_NUMERIC, kLocaleName) != nullptr;
    if (!m_cGroups) m_whyNot = "the C library did not take the compiled locale";
#endif
}

ScopedGroupingLocale::~ScopedGroupingLocale() {
    std::setlocale(LC_NUMERIC, m_previousNumeric.c_str());
    std::locale::global(m_previous);
}

}  // namespace aehost
