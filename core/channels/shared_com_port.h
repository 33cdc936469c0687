// A serial port shared by up to three devices behind the maker's three-way
// line switch, which picks the device by the DTR and RTS lines:
//
//   channel  DTR   RTS
//   1        high  low    (any channel number other than 2 and 3)
//   2        low   low
//   3        low   high
//
// All shared ports of one COM number meet in a process-wide line record
// (one per COM number 0..255): the physical handle, how many shared ports
// hold the line open, and which port's settings and channel the line
// carries now (the owner). A driver brackets each exchange with
// AcquireAccess and ReleaseAccess; between them it owns the line and every
// other shared port of the COM number blocks. A change of owner applies the
// new owner's settings (Init) and switches the lines before the first byte.
//
// What a reader must know before changing this:
//  1. Record fields are touched only under the record's lock, which is
//     re-entrant; MuxDepth counts this object's holds so that ReleaseAccess
//     never leaves more often than it entered.
//  2. CreateHandle returns with the lock held; Open releases it through
//     ReleaseAccess (also when Init fails).
//  3. A shared port holds at most one reference to the line: taken by
//     CreateHandle (or by Reopen after a failure gave it back), given back
//     by FreeHandle. The last reference closes the physical port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/channels/com_port.h"

namespace core {

struct TSharedComRec;

class TSharedComPort : public TComPort {
public:
    explicit TSharedComPort(std::shared_ptr<SerialCalls> calls = nullptr);
    ~TSharedComPort() override;

    void FreeHandle() override;
    int GetHandle() const override;
    void SetHandle(int value) override;
    // "COM<n>/<channel>", without "/<channel>" for channel 0.
    std::string Endpoint() const override;
    bool IsOpened() const override;
    // Takes the line (blocking while another shared port holds it) and
    // makes this port its owner; on failure logs under "CP", leaves the line
    // without owner and raises.
    void AcquireAccess(bool purge) override;
    void ReleaseAccess() override;
    // 259 "Неправильный номер КОМ-порта" outside 0..255.
    int CreateHandle(std::int32_t comNumber) override;
    void SetChannelNumber(std::int32_t number) override { channelNumber_ = number; }
    std::int32_t GetChannelNumber() const override { return channelNumber_; }
    void Reopen() override;
    // The next AcquireAccess applies the settings again.
    void NoteParamsChanged() override;

    // Makes this port the line's owner (Init, then the switch position);
    // when it already is, only purges if asked.
    void InitializeChannel(bool purge);

    std::int32_t MuxDepth() const { return muxDepth_; }

    // Facts about a line record, for tests and diagnostics.
    static int LineReferences(std::int32_t comNumber);
    static const TSharedComPort* LineOwner(std::int32_t comNumber);
    static int LineHandle(std::int32_t comNumber);

private:
    void EnterMux();
    void LeaveMux();

    TSharedComRec* mux_ = nullptr;
    std::int32_t muxDepth_ = 0;
    std::int32_t channelNumber_ = 0;
    bool holdsReference_ = false;
};

}  // namespace core
