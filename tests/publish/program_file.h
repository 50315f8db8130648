// The smallest Windows program file a version resource can be read from: headers, one resource
// section and the resource's blocks, as a resource compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::publish_test {

class Bytes {
public:
    Bytes& U16(uint32_t value) { return Put(value, 2); }
    Bytes& U32(uint32_t value) { return Put(value, 4); }
    Bytes& Text(const std::string& text) {
        data += text;
        return *this;
    }
    Bytes& Wide(const std::u16string& text) {
        for (const char16_t c : text) U16(c);
        return U16(0);
    }
    Bytes& AlignTo(size_t size) {
        data.resize((data.size() + size - 1) / size * size, '\0');
        return *this;
    }
    Bytes& PadTo(size_t size) {
        data.resize(size, '\0');
        return *this;
    }
    std::string data;

private:
    Bytes& Put(uint32_t value, int width) {
        for (int i = 0; i < width; ++i) data += static_cast<char>(value >> (8 * i) & 0xFF);
        return *this;
    }
};

// A block of the version resource: key, value (text: type 1, its length in characters) and children.
inline std::string VersionBlock(const std::u16string& key, const std::string& value, bool text,
                                const std::vector<std::string>& children = {}) {
    Bytes block;
    block.U16(0).U16(static_cast<uint32_t>(text ? value.size() / 2 : value.size())).U16(text ? 1 : 0).Wide(key).AlignTo(4);
    block.Text(value).AlignTo(4);
    for (const std::string& child : children) block.Text(child).AlignTo(4);
    block.data[0] = static_cast<char>(block.data.size() & 0xFF);
    block.data[1] = static_cast<char>(block.data.size() >> 8);
    return block.data;
}

inline std::string WideValue(const std::u16string& text) { return Bytes().Wide(text).data; }

// A 32-bit program whose version resource's first translation has the FileVersion given; with
// an empty text, a program without version resource.
inline std::string ProgramWithFileVersion(const std::u16string& fileVersion, const std::u16string& tableName = u"041104b0") {
    constexpr uint32_t kSectionAddress = 0x1000, kSectionOffset = 0x200;
    std::string resource;
    if (!fileVersion.empty()) {
        const std::string strings = VersionBlock(u"StringFileInfo", "", true,
                                                 {VersionBlock(tableName, "", true,
                                                               {VersionBlock(u"CompanyName", WideValue(u"Example"), true),
                                                                VersionBlock(u"FileVersion", WideValue(fileVersion), true)})});
        const std::string variables =
            VersionBlock(u"VarFileInfo", "", true, {VersionBlock(u"Translation", Bytes().U16(0x411).U16(0x4B0).data, false)});
        const std::string root = VersionBlock(u"VS_VERSION_INFO", std::string(52, '\0'), false, {strings, variables});
        Bytes tree;  // type 16, name 1, language 0x411, then the data entry and the data
        tree.U32(0).U32(0).U16(0).U16(0).U16(0).U16(1).U32(16).U32(0x8000'0000 | 0x18);
        tree.U32(0).U32(0).U16(0).U16(0).U16(0).U16(1).U32(1).U32(0x8000'0000 | 0x30);
        tree.U32(0).U32(0).U16(0).U16(0).U16(0).U16(1).U32(0x411).U32(0x48);
        tree.U32(kSectionAddress + 0x58).U32(static_cast<uint32_t>(root.size())).U32(0).U32(0);
        tree.PadTo(0x58).Text(root);
        resource = tree.data;
    }
    Bytes file;
    file.Text("MZ").PadTo(0x3C).U32(0x40);
    file.Text(std::string("PE\0\0", 4)).U16(0x14C).U16(1).U32(0).U32(0).U32(0).U16(224).U16(0x102);
    const size_t optional = file.data.size();
    file.U16(0x10B).PadTo(optional + 92).U32(16);  // 16 data directories
    file.PadTo(optional + 96 + 2 * 8).U32(resource.empty() ? 0 : kSectionAddress).U32(static_cast<uint32_t>(resource.size()));
    file.PadTo(optional + 224).Text(std::string(".rsrc\0\0\0", 8));
    const auto size = static_cast<uint32_t>(resource.size());
    file.U32(size).U32(kSectionAddress).U32(size).U32(kSectionOffset).U32(0).U32(0).U16(0).U16(0).U32(0x40000040);
    return file.PadTo(kSectionOffset).Text(resource).data;
}

}  // namespace kelvane::publish_test
