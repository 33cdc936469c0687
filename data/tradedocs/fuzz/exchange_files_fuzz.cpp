// Fuzz target: the exchange files as their file loaders read them from a
// folder (a transfer, a request, a withdrawal, and the quick check of a
// request), beside the parsers of the same bytes, which have targets of
// their own. The first byte picks the loader; the rest is the file.
// What the loaders promise and is checked here: "each reads a whole file and
// raises EXMLReadError; the Parse forms take the file's bytes", so a loader
// and its parser agree: both refuse with the same message, or both read
// the same document, named after the file; the quick check of the file is
// the quick check of its bytes and "never raises".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>

#include "cmake/fuzz/scratch_folder.h"
#include "data/tradedocs/transfer_doc.h"

namespace {

namespace fs = std::filesystem;

const std::string& FileName()
{
    static const std::string name = [] {
        const fs::path dir = nr_fuzz::ScratchPath("exchange_files_fuzz");
        return (dir / "12-34.1").string();
    }();
    return name;
}

// What a document read comes to: its fields and how many of each entity.
std::string Summary(const data::TReadableDoc& d)
{
    return d.id + "|" + d.number + "|" + std::to_string(d.createdAt.Value()) + "|" + std::to_string(d.senderCode) +
           "|" + std::to_string(d.receiverCode) + "|" + std::to_string(d.sectionsVersion) + "|" +
           std::to_string(d.units.size()) + "|" + std::to_string(d.groups.size()) + "|" +
           std::to_string(d.props.size()) + "|" + std::to_string(d.wares.size()) + "|" +
           std::to_string(d.consignments.size()) + "|" + d.fileName;
}

std::string Summary(const data::TDelDocReadable& d)
{
    return d.id + "|" + std::to_string(d.senderCode) + "|" + std::to_string(d.receiverCode) + "|" + d.docType + "|" +
           d.fileName;
}

// The summary, or "!" and the refusal's message.
std::string Outcome(const std::function<std::string()>& read)
{
    try {
        return read();
    } catch (const data::EXMLReadError& e) {
        return std::string("!") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& name = FileName();
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string fromFile, fromBytes;
    switch (data[0] % 4) {
    case 0:
        fromFile = Outcome([&] { return Summary(data::ReadIntComingDoc(name)); });
        fromBytes = Outcome([&] { return Summary(data::ParseIntComingDoc(bytes, name)); });
        break;
    case 1:
        fromFile = Outcome([&] { return Summary(data::ReadRequestDoc(name)); });
        fromBytes = Outcome([&] { return Summary(data::ParseRequestDoc(bytes, name)); });
        break;
    case 2:
        fromFile = Outcome([&] { return Summary(data::ReadDelDoc(name)); });
        fromBytes = Outcome([&] { return Summary(data::ParseDelDoc(bytes, name)); });
        break;
    default:
        fromFile = data::IsCorrectRequestDocXML(name) ? "1" : "0";
        fromBytes = data::IsCorrectRequestDocBytes(bytes) ? "1" : "0";
        break;
    }
    if (fromFile != fromBytes)
        std::abort();
    return 0;
}
