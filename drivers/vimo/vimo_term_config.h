// Vimo.xml: one entry per card terminal of the station (how to reach it and
// its driver settings), under the root "Vimo":
//
//   <Vimo>
//     <common><version>1</version><params/></common>
//     <terminals>
//       <terminal id="7"><Port/><IP/><Channel/><Address/><KeyMap>...</KeyMap></terminal>
//     </terminals>
//   </Vimo>
//
// What a reader must know before changing this:
//  1. The workstation and the configurator may run the driver at the same
//     time, so every operation holds the file under an exclusive advisory
//     lock for its whole read-change-write, retrying for OpenTimeoutMs
//     (3 s) before giving up with "Не удалось открыть файл". Threads of
//     one process are serialised by the data set's own lock first.
//  2. The file is rewritten through the locked handle (truncate, write,
//     sync), never replaced by a rename: a process already waiting on the
//     lock holds the old file and would write its change into a file no
//     one reads.
//  3. A file that does not parse is never rewritten: a read fails, and a
//     write fails with "Файл поврежден" and leaves it as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/vimo/vimo_config.h"
#include "platform/rtl/exceptions.h"

namespace core {
class TXMLDocument;
class TXMLNode;
}  // namespace core

namespace vimo {

enum : std::int32_t {
    kXmlNoFileName = 1,
    kXmlNoHeader = 2,
    kXmlNoVersion = 3,
    kXmlCannotOpen = 4,
    kXmlNotFound = 5,
    kXmlEmpty = 6,
    kXmlDamaged = 7,
    kXmlWrongHeader = 8,
    kXmlVersionMissing = 9,
};

// The text of a data set error code ("Ошибка <code>" for an unknown one).
std::string TermXmlDataSetErrorStr(std::int32_t code);

class ETermXmlDataSetError : public rtl::Exception {
public:
    // The system's error code is taken when the error is made.
    explicit ETermXmlDataSetError(std::int32_t code);
    std::int32_t Code;
    std::int32_t OsError;
};

class TTermConfig {
public:
    virtual ~TTermConfig() = default;
    virtual void SaveToXml(core::TXMLNode* node) const = 0;
    virtual void LoadFromXml(core::TXMLNode* node) = 0;
};

class TTermDataSet {
public:
    virtual ~TTermDataSet() = default;
    // False when the file has no entry for the terminal; file errors raise.
    virtual bool GetTermConfig(std::int32_t termId, TTermConfig& config) = 0;
    // As GetTermConfig, but any failure is false.
    virtual bool FindTermConfig(std::int32_t termId, TTermConfig& config) = 0;
    // Creates the file and the entry when missing.
    virtual void SetTermConfig(std::int32_t termId, const TTermConfig& config) = 0;
    virtual void DelTermConfig(std::int32_t termId) = 0;
};

class TTermXmlDataSet : public TTermDataSet {
public:
    TTermXmlDataSet(std::string fileName, std::int32_t version, std::string header);
    ~TTermXmlDataSet() override;

    bool GetTermConfig(std::int32_t termId, TTermConfig& config) override;
    bool FindTermConfig(std::int32_t termId, TTermConfig& config) override;
    void SetTermConfig(std::int32_t termId, const TTermConfig& config) override;
    void DelTermConfig(std::int32_t termId) override;

    const std::string& FileName() const { return fileName_; }
    // The version the file declared at its last opening.
    std::int32_t Version() const { return version_; }

    std::int32_t OpenTimeoutMs = 3000;

private:
    class TOpenFile;

    std::mutex lock_;
    std::string fileName_;
    std::int32_t version_;
    std::string header_;
};

class TVimoTermConfig : public TTermConfig {
public:
    void Clear();
    void SaveToXml(core::TXMLNode* node) const override;
    void LoadFromXml(core::TXMLNode* node) override;

    // The COM port counted from 1; -1 when the terminal is reached over the
    // network at IP.
    std::int32_t Port = -1;
    std::string IP;
    // The setup dialog's channel index (0 a line of its own), -1 unset.
    std::int32_t Channel = -1;
    std::int32_t Address = -1;
    TVimoConfig Settings;
};

// "<folder>/Vimo.xml" (a slash or backslash already ending the folder kept).
std::string VimoXmlPath(const std::string& hostDir);
// The driver's data set over that file: version 1, root "Vimo".
std::unique_ptr<TTermXmlDataSet> CreateVimoDataSet(const std::string& hostDir);

}  // namespace vimo
