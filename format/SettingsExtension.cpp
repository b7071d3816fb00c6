// Reading, finding and adding the records of the settings extension.
#include "format/SettingsExtension.h"

#include "core/LittleEndian.h"

const char* ExtensionTagName(uint16_t tag) {
    switch (static_cast<ExtensionTag>(tag)) {
        case ExtensionTag::End: return "End";
        case ExtensionTag::UninstallerCertificate: return "UninstallerCertificate";
        case ExtensionTag::ArchiveCodec: return "ArchiveCodec";
        case ExtensionTag::WizardSwitches: return "WizardSwitches";
    }
    return nullptr;
}

bool SettingsExtension::Next(int32& position, ExtensionRecord& record) const {
    // The records were checked when they were read or added.
    if (position < 0 || position + kExtensionRecordHeadSize > records_.Length()) return false;
    const char* head = records_.CStr() + position;
    record.tag = LoadLittle16(head);
    record.size = static_cast<int32>(LoadLittle32(head + 2));
    record.data = head + kExtensionRecordHeadSize;
    position += kExtensionRecordHeadSize + record.size;
    return true;
}

bool SettingsExtension::Find(ExtensionTag tag, ExtensionRecord& record) const {
    int32 position = 0;
    while (Next(position, record)) {
        if (record.tag == static_cast<uint16_t>(tag)) return true;
    }
    return false;
}

bool SettingsExtension::Read(const char* data, int32 size) {
    records_.Clear();
    int32 at = 0;
    uint32 previous = 0;
    for (;;) {
        if (size - at < kExtensionRecordHeadSize) return false;
        const uint32 tag = LoadLittle16(data + at);
        const uint32 length = LoadLittle32(data + at + 2);
        if (length > static_cast<uint32>(size - at - kExtensionRecordHeadSize)) return false;
        if (tag == static_cast<uint16_t>(ExtensionTag::End)) {
            if (length != 0) return false;
            records_ = String(data, at);
            return true;
        }
        if (tag <= previous) return false;
        previous = tag;
        at += kExtensionRecordHeadSize + static_cast<int32>(length);
    }
}

bool SettingsExtension::Add(ExtensionTag tag, const String& bytes) {
    if (tag == ExtensionTag::End) return false;
    // The first record with a higher tag: the new one goes before it.
    int32 position = 0;
    int32 before = records_.Length();
    ExtensionRecord record;
    for (int32 at = 0; Next(position, record); at = position) {
        if (record.tag == static_cast<uint16_t>(tag)) return false;
        if (record.tag > static_cast<uint16_t>(tag)) {
            before = at;
            break;
        }
    }
    char head[kExtensionRecordHeadSize];
    StoreLittle16(head, static_cast<uint16_t>(tag));
    StoreLittle32(head + 2, static_cast<uint32>(bytes.Length()));
    String added(head, kExtensionRecordHeadSize);
    added.Append(bytes);
    records_.Insert(before, added);
    return true;
}

String SettingsExtension::Encoded() const {
    String out = records_;
    char end[kExtensionRecordHeadSize] = {0, 0, 0, 0, 0, 0};
    out.Append(end, kExtensionRecordHeadSize);
    return out;
}
