/*
 * Turns errno values into message words with a lower-case start, and removes abandoned temporary
 * files from a folder before the first write into it.
 */
#include "foundation/OX_DurableFile.h"

#include <cctype>
#include <system_error>

std::string SystemErrorWords(int error) {
    std::string words = std::generic_category().message(error);
    // "No space left on device" reads on after a colon as "no space left on device".
    if (words.size() > 1 && std::isupper(static_cast<unsigned char>(words[0])) &&
        std::islower(static_cast<unsigned char>(words[1])))
        words[0] = char(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

void TempFileSweep::BeforeWriteInto(const std::filesystem::path& folder) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Each folder is swept at most once per object, and the mutex covers both the set and the
    // sweep.
    if (!m_swept.insert(folder).second) return;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        if (!m_isTempName(std::string(name.begin(), name.end()))) continue;
        const std::u8string path = it->path().u8string();
        RemoveAbandonedTempFile(std::string(path.begin(), path.end()));
    }
}
