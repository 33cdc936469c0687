// The exchange folders of the office link and the bytes of the files it
// moves: the folder trees (inbox and outbox), the file record of the
// transfer requests, the trailer of an incomplete part file and the
// reception that resumes from it, the data package header, the listing of
// what a session offers, and the enciphered copy of a package for
// removable media. The station and the warehouse program share it.
//
// File record (inside requests and answers):
//
//   | offset | size | field                                   |
//   | 0      | 1    | kind: 1 packages, 2 user, 3 msg, 4 app  |
//   | 1      | 4    | size in bytes                           |
//   | 5      | 8    | last-write time (100 ns since 1601)     |
//   | 13     | 2    | name length n                           |
//   | 15     | n    | name, code page 1251                    |
//
// Part file trailer, appended to an incomplete "<name>.dnl":
// "PSDL" "SIGN", 32-bit announced size, 64-bit announced time.
//
// Names come from the office or a peer: a name that could leave its folder
// ("..", "/", "\") or a kind without a folder is refused, never joined.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/stream.h"

namespace core {

enum TExchangeKind : std::uint8_t {
    ekPackages = 1,
    ekUser = 2,
    ekMessages = 3,
    ekApplication = 4,
};

struct TFileRecord {
    std::uint8_t Kind = 0;
    std::uint32_t Size = 0;
    std::int64_t Time = 0;  // 100 ns since 1601, UTC
    std::string Name;       // UTF-8 inside; 1251 on the wire
};

constexpr std::size_t kFileRecordHeadSize = 15;
constexpr std::size_t kPartTrailerSize = 20;
constexpr std::int64_t kDsHeaderSize = 24;

std::string EncodeFileRecord(const TFileRecord& record);
// Reads one record at pos and moves pos behind it; false (pos unchanged)
// when the bytes end before the record does.
bool DecodeFileRecord(std::string_view bytes, std::size_t& pos, TFileRecord& record);

// Whether a received name may be joined to a folder: not empty, no "/",
// "\" or NUL, not "." or "..", no ".." anywhere.
bool IsSafeExchangeName(std::string_view name);

std::string EncodePartTrailer(std::uint32_t size, std::int64_t time);
// Whether the last 20 bytes of data are the trailer of exactly this size and time.
bool IsPartTrailerOf(std::string_view tail, std::uint32_t size, std::int64_t time);

// The folders. Paths end without a separator.
class TExchangeFolders {
public:
    // Sets up every folder below root (creating missing ones with their
    // parents) and sets NR_INBOX and NR_OUTBOX for programs started later.
    void InitBoxPaths(const std::string& root);
    bool Ready() const { return !inbound_.empty(); }

    const std::string& InboundDirName() const { return inbound_; }
    const std::string& AppInboundDirName() const { return inbound_; }
    const std::string& InboundMsgDirName() const { return inboundMsg_; }
    const std::string& UserInboundDirName() const { return userInbound_; }
    const std::string& OutboundDirName() const { return outbound_; }
    const std::string& OutboundMsgDirName() const { return outboundMsg_; }
    const std::string& UserOutboundDirName() const { return userOutbound_; }
    const std::string& AppOutboundDirName() const { return appOutbound_; }

    // The folder of a kind (a peer's own sub-folder of usr for kind 2 when
    // peer > 0, created); empty for a kind without a folder.
    std::string FolderOfKind(int kind, bool inbound, int peer = 0) const;
    // Folder and name joined; empty when the kind has no folder or the
    // name is not safe.
    std::string MakeFilename(std::string_view name, int kind, bool inbound, int peer = 0) const;

    // True when the outbox holds a "<station>-*.ds", or the app, msg or usr
    // outbound folder holds any file (sub-folders not searched).
    bool ThereIsFilesToSend(int station) const;

private:
    std::string inbound_, inboundMsg_, userInbound_;
    std::string outbound_, outboundMsg_, userOutbound_, appOutbound_;
};

// The root of the folders: key "path" of boxes.ini in the installation
// folder, else the data folder. A trailing separator is dropped.
std::string ReadBoxesRoot(const std::string& installDir, const std::string& dataDir);

// The package number of a name: the text between the first "-" and the
// first "." after it; -1 when there is none or it is no number.
std::int64_t ExtractID(std::string_view name);

// What a session offers the office, in the order it offers it: packages of
// this station by number, then app, msg and usr files by name; for a peer,
// the files of its usr sub-folder by name (kind 2). Files another program
// holds are left for the next session.
std::vector<TFileRecord> ListOfferedFiles(const TExchangeFolders& folders, int station, int peer);

// Deletes the packages of these numbers from the outbox (under the outbox
// lock); returns how many were deleted.
int DiscardDstreams(const TExchangeFolders& folders, int station, const std::vector<std::uint32_t>& numbers);

// "<folder>/<station>-<number>.ds".
std::string DsFileName(const std::string& folder, int station, std::uint32_t number);

// Reception of one file with resume: prepares "<target>.dnl" and tells how
// much of the file it already holds.
class TPartFile {
public:
    // Opens or creates the part file of target for this record. A trailer
    // of this size and time is cut off and its data kept; any other content
    // of 20 bytes or more is dropped; a shorter part file stays as it is.
    // Raises when the part file cannot be opened.
    TPartFile(std::string target, const TFileRecord& record);
    ~TPartFile();
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    // Bytes held; the offset to resume from.
    std::int64_t Held() const { return held_; }
    bool Complete() const { return held_ >= static_cast<std::int64_t>(record_.Size); }
    // The resume answer: the bytes held, or -1 when the file is complete.
    std::int32_t ResumeOffset() const { return Complete() ? -1 : static_cast<std::int32_t>(held_); }
    // Appends data received from the offset; bytes past the announced size
    // are not kept.
    void Append(std::string_view data);
    // The part file at its end, for a receiver that writes into it
    // directly; Finish counts what it holds.
    rtl::TStream& Stream() { return *stream_; }
    // Ends the reception: a still incomplete part file gets a fresh trailer
    // and stays for the next session (true only when the target now holds
    // the whole file); a complete one replaces the target.
    bool Finish();

private:
    std::string target_;
    std::string part_;
    TFileRecord record_;
    std::unique_ptr<rtl::TStream> stream_;
    std::int64_t held_ = 0;
};

// The data package header.
struct TDsHeader {
    std::uint32_t Number = 0;
    std::uint32_t Format = 0;
    std::uint32_t KeyNumber = 0xFFFFFFFF;
    std::uint32_t BodyLength = 0;  // uncompressed
};
std::string EncodeDsHeader(const TDsHeader& header);
// False when the bytes are not a whole header.
bool DecodeDsHeader(std::string_view bytes, TDsHeader& header);

// Copies a package with its body enciphered under the office key for a
// removable medium: the header with the key number at offset 12, then the
// body in chunks of RsaGetEncryptionBufferSize(key, 4096) bytes, each
// enciphered. progress gets the percentage of the source read. Raises
// rtl::Exception("RSA ERROR") when enciphering fails.
void CopyDataStreamWithEncryption(rtl::TStream& source, rtl::TStream& target, std::uint32_t keyNumber,
                                  const void* publicKey, const std::function<void(int)>& progress = {});

// The configuration package waiting in the inbox ("<station>-config.new",
// else "config.new"), read whole through an exclusive open (retried for up
// to 10 seconds); path names the file it came from. False when none waits
// or it stayed held. The file stays until RemoveInstalledConfig: a package
// whose installation failed is offered again, not lost.
bool GetNewConfig(const TExchangeFolders& folders, int station, std::string& package, std::string& path);
void RemoveInstalledConfig(const std::string& path);

// What the copy to removable media tells the operator.
struct TMediaCopyUi {
    std::function<void(const std::string&)> error;        // caption "Ошибка"
    std::function<void(const std::string&)> information;  // an information box
    std::function<void(const std::string&)> wait;         // the wait message; "" hides it
};

// Copies this station's packages (by number) enciphered to a removable
// medium mounted as a folder; the packages stay in the outbox until a
// confirmation deletes them. The confirmations on the medium are checked
// first by the caller. True when every package was copied.
bool SendDataToExtDisk(const TExchangeFolders& folders, int station, const std::string& medium,
                       std::uint32_t keyNumber, const void* publicKey, const TMediaCopyUi& ui);

// The coupons used at the station for the office: the 6-byte records of
// the coupons file (numbering id, coupon number) go into "<id>.ucn" of the
// app outbound folder (<id> a new station-unique identifier): 32-bit
// 0x50741F1F, the records' length, the records as a zlib stream. The file
// is held exclusively throughout (retried for up to 30 seconds) and emptied
// only once the package is written, so a coupon the station records
// meanwhile waits, and a package that cannot be written loses none. Returns
// the package's path; empty when the file is missing or empty. Raises when
// the package cannot be written.
constexpr std::uint32_t kUsedCouponsSignature = 0x50741F1F;
std::string PackUsedCoupons(const TExchangeFolders& folders, const std::string& couponsFile, std::uint16_t station);

// The revaluation document versions the office left in the usr inbound
// folder ("*.rdc", the first 32-bit word of each): every such file is
// deleted; the largest version read, or -1 when there was none (a file
// shorter than 4 bytes counts for nothing).
std::int64_t TakeRevalDocsVersion(const TExchangeFolders& folders);

}  // namespace core
