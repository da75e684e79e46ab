/*
 * Maps a font file read-only so that fonts and measuring twins can be opened from memory. map()
 * drops any earlier mapping first, and the destructor unmaps. open() falls back to the saved path
 * when nothing is mapped.
 */
#include "render/font_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumra {

FontFile::~FontFile()
{
    unmap();
}

void FontFile::unmap()
{
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool FontFile::map(const std::string& path)
{
    unmap();
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // An empty or non-regular file is left unmapped, so map() returns false, but open() can still
    // read the file by its path.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            data_ = p;
            size_ = static_cast<size_t>(st.st_size);
        }
    }
    ::close(fd);
    return data_ != nullptr;
}

TTF_Font* FontFile::open(float points) const
{
    if (!data_) return TTF_OpenFont(path_.c_str(), points);
    SDL_IOStream* io = SDL_IOFromConstMem(data_, size_);
    return io ? TTF_OpenFontIO(io, true, points) : nullptr;
}

std::unique_ptr<MeasuringFont> FontFile::open_measuring(TTF_Font* font) const
{
    return data_ ? MeasuringFont::open(data_, size_, font) : nullptr;
}

}  // namespace lumra
