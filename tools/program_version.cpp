/*
 * Reads the FileVersion string of a Windows program from its bytes and turns it into a version of
 * four numbers. VersionResourceOf walks the PE headers to the resource directory and down its
 * three levels to the version resource. ReadBlock parses that resource's nested, length-prefixed
 * blocks, and FileVersionText follows VS_VERSION_INFO to the string table named by the first
 * translation and takes its FileVersion. Every read goes through Bytes, so a short or damaged file
 * gives no version instead of a read past its end.
 */
#include "tools/program_version.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "common/errors.h"
#include "common/utf8_text.h"
#include "common/version_number.h"

namespace kelvane::publish {
namespace {

// This is the index of the resource table among the optional header's data directories.
constexpr uint32_t kResourceDirectoryEntry = 2;
constexpr uint32_t kVersionResourceType = 16;
// The high bit of an entry's offset is set when the entry points to another directory and clear
// when it points to a data entry.
constexpr uint32_t kSubdirectoryFlag = 0x8000'0000;
constexpr int kResourceLevels = 3;  // type, name, language

// Little-endian reads that give nothing past the end instead of reading it.
struct Bytes {
    std::string_view data;

    std::optional<uint32_t> At(size_t offset, size_t width) const {
        // Width is compared with the bytes that remain instead of adding offset and width, so the
        // sum cannot overflow.
        if (offset > data.size() || width > data.size() - offset) return std::nullopt;
        uint32_t value = 0;
        // Bytes are read from last to first so that the first byte ends lowest; "01 02" gives
        // 0x0201.
        for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<uint8_t>(data[offset + i]);
        return value;
    }
    std::optional<uint32_t> U16(size_t offset) const { return At(offset, 2); }
    std::optional<uint32_t> U32(size_t offset) const { return At(offset, 4); }
};

// The part of the text from offset, at most size long; empty past the end.
std::string_view Within(std::string_view text, size_t offset, size_t size) {
    return offset > text.size() ? std::string_view() : text.substr(offset, size);
}

// Rounds up to a multiple of 4, so 6 becomes 8 and 8 stays 8.
size_t Aligned(size_t offset) { return (offset + 3) & ~size_t{3}; }

// The file offset of a relative virtual address, through the section that holds it.
std::optional<size_t> FileOffsetOf(const Bytes& file, size_t sections, size_t count, uint32_t address) {
    for (size_t i = 0; i < count; ++i) {
        // Each section header is 40 bytes long. The size read is the one at offset 16, the size of
        // the raw data, so an address past the bytes the file holds for a section finds no offset.
        const size_t header = sections + i * 40;
        const auto size = file.U32(header + 16), virtualAddress = file.U32(header + 12), raw = file.U32(header + 20);
        if (!size || !virtualAddress || !raw) return std::nullopt;
        // A section at virtual address 0x2000 with raw data at 0x400 maps address 0x2010 to file
        // offset 0x410.
        if (address >= *virtualAddress && address - *virtualAddress < *size) return *raw + (address - *virtualAddress);
    }
    return std::nullopt;
}

// The bytes of the version resource: the first name and language of the version type.
std::optional<std::string_view> VersionResourceOf(const Bytes& file) {
    if (Within(file.data, 0, 2) != "MZ") return std::nullopt;
    const auto peOffset = file.U32(0x3C);
    if (!peOffset || Within(file.data, *peOffset, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
    const size_t coff = *peOffset + 4, optional = coff + 20;
    const auto sectionCount = file.U16(coff + 2), optionalSize = file.U16(coff + 16), magic = file.U16(optional);
    // 0x10B (PE32) and 0x20B (PE32+) are the two optional header layouts; their data directories
    // start 96 and 112 bytes in.
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
    const size_t directories = optional + (*magic == 0x10B ? 96 : 112);
    const auto resourceAddress = file.U32(directories + 8 * kResourceDirectoryEntry);
    // A zero address means the program has no resources.
    if (!resourceAddress || *resourceAddress == 0) return std::nullopt;
    // The section headers follow the optional header, whose size is read from the COFF header
    // rather than assumed.
    const size_t sections = optional + *optionalSize;
    const auto root = FileOffsetOf(file, sections, *sectionCount, *resourceAddress);
    if (!root) return std::nullopt;

    size_t directory = *root;
    for (int level = 0; level < kResourceLevels; ++level) {
        const auto named = file.U16(directory + 12), numbered = file.U16(directory + 14);
        if (!named || !numbered) return std::nullopt;
        std::optional<uint32_t> target;
        // Entries follow the 16-byte directory header at 8 bytes each, named entries before
        // numbered ones, and the loop stops at the first match.
        for (uint32_t i = 0; i < *named + *numbered && !target; ++i) {
            const size_t entry = directory + 16 + 8 * i;
            const auto id = file.U32(entry);
            if (!id) return std::nullopt;
            // At the type level, only the version type's entry is taken. At the name and language
            // levels, the first entry is taken, whatever it is.
            if (level > 0 || *id == kVersionResourceType) target = file.U32(entry + 4);
        }
        if (!target) return std::nullopt;
        const bool subdirectory = (*target & kSubdirectoryFlag) != 0;
        // The first two levels must lead to subdirectories and the last to a data entry; any other
        // shape is refused.
        if (subdirectory != (level + 1 < kResourceLevels)) return std::nullopt;
        // Offsets in entries count from the root of the resource directory, not from the entry's
        // own directory.
        directory = *root + (*target & ~kSubdirectoryFlag);
    }
    // The data entry holds the data's address, which is again relative to the image, followed by
    // its size.
    const auto dataAddress = file.U32(directory), dataSize = file.U32(directory + 4);
    if (!dataAddress || !dataSize) return std::nullopt;
    const auto data = FileOffsetOf(file, sections, *sectionCount, *dataAddress);
    if (!data || *data > file.data.size() || *dataSize > file.data.size() - *data) return std::nullopt;
    return file.data.substr(*data, *dataSize);
}

// One block of the version resource: a key, a value and the blocks under it.
struct Block {
    std::u16string key;
    std::string_view value;
    std::vector<std::string_view> children;
    uint32_t valueLength = 0;  // as written: bytes, or characters for text
};

std::optional<Block> ReadBlock(std::string_view bytes) {
    const Bytes data{bytes};
    const auto length = data.U16(0), valueLength = data.U16(2), type = data.U16(4);
    // A block shorter than its 6-byte header, or longer than the bytes given, is refused.
    // Otherwise the bytes are cut to the block's own length.
    if (!length || !valueLength || !type || *length < 6 || *length > bytes.size()) return std::nullopt;
    bytes = bytes.substr(0, *length);
    Block block;
    block.valueLength = *valueLength;
    size_t offset = 6;
    // The key is a NUL-ended UTF-16 string after the header, and running out of bytes before the
    // NUL refuses the block.
    for (;; offset += 2) {
        const auto c = Bytes{bytes}.U16(offset);
        if (!c) return std::nullopt;
        if (*c == 0) break;
        block.key += static_cast<char16_t>(*c);
    }
    offset = Aligned(offset + 2);
    // Type 1 marks text, whose length counts 2-byte characters; any other type's length counts
    // bytes.
    const size_t valueBytes = *type == 1 ? *valueLength * 2 : *valueLength;
    block.value = Within(bytes, offset, valueBytes);
    for (offset = Aligned(offset + valueBytes); offset + 6 <= bytes.size();) {
        const auto childLength = Bytes{bytes}.U16(offset);
        // A child length under 6 stops the walk, so a zero length cannot loop forever, and the
        // children found so far are kept.
        if (!childLength || *childLength < 6) break;
        block.children.push_back(Within(bytes, offset, *childLength));
        offset = Aligned(offset + *childLength);
    }
    return block;
}

std::optional<Block> ChildNamed(const Block& parent, std::u16string_view key) {
    for (const std::string_view child : parent.children)
        if (auto block = ReadBlock(child); block && block->key == key) return block;
    return std::nullopt;
}

// Only ASCII letters are folded, which covers the hex digits of a translation's name.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// "llllcccc" of the first translation, as the string table is named.
std::optional<std::u16string> FirstTranslation(const Block& root) {
    const auto variables = ChildNamed(root, u"VarFileInfo");
    const auto translation = variables ? ChildNamed(*variables, u"Translation") : std::nullopt;
    if (!translation) return std::nullopt;
    const auto language = Bytes{translation->value}.U16(0), codePage = Bytes{translation->value}.U16(2);
    if (!language || !codePage) return std::nullopt;
    char text[9];
    // Language 0x0409 and code page 0x04B0 give "040904b0". The table's own name may use upper
    // case, hence SameIgnoringCase.
    std::snprintf(text, sizeof text, "%04x%04x", *language, *codePage);
    return std::u16string(text, text + 8);
}

std::optional<std::wstring> FileVersionText(std::string_view resource) {
    const auto root = ReadBlock(resource);
    if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
    const auto translation = FirstTranslation(*root);
    const auto strings = ChildNamed(*root, u"StringFileInfo");
    if (!translation || !strings) return std::nullopt;
    for (const std::string_view child : strings->children) {
        const auto table = ReadBlock(child);
        // Tables of other translations are skipped, and when none matches, no version is found.
        if (!table || !SameIgnoringCase(table->key, *translation)) continue;
        const auto fileVersion = ChildNamed(*table, u"FileVersion");
        if (!fileVersion) return std::nullopt;
        std::wstring text;
        // The value is read two bytes at a time up to a NUL or its end, and an odd last byte is
        // dropped.
        for (size_t i = 0; i + 1 < fileVersion->value.size(); i += 2) {
            const auto c = *Bytes{fileVersion->value}.U16(i);
            if (c == 0) break;
            text += static_cast<wchar_t>(c);
        }
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FileVersionNumberOfProgram(std::string_view bytes) {
    const auto resource = VersionResourceOf(Bytes{bytes});
    const auto text = resource ? FileVersionText(*resource) : std::nullopt;
    if (!text) return std::nullopt;
    try {
        // A ConversionError from VersionNumberFromText becomes a runtime_error that quotes the
        // FileVersion text.
        return ToUtf8(VersionNumberFromText(*text));
    } catch (const ConversionError&) {
        throw std::runtime_error("its FileVersion \"" + ToUtf8(*text) + "\" is no version of four numbers");
    }
}

std::optional<std::string> FileVersionNumberOfFile(const std::filesystem::path& path, std::string_view option) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string(option) + " " + path.string() + " cannot be opened");
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    try {
        return FileVersionNumberOfProgram(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(option) + " " + path.string() + ": " + e.what());
    }
}

}  // namespace kelvane::publish
