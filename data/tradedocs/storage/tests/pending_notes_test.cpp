// The notes of postings pending on this computer: a note is empty until the
// posting's office records are sealed into it, whole; a seal cut off before
// its rename leaves the note as it was (and its copy goes at the next look);
// a note a start found is adopted, so that sealing and forgetting reach it.
#include <gtest/gtest.h>

#include <string>

#include "data/tradedocs/storage/pending_postings.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

TEST(PendingNotes, SealedRecordsAreWholeInTheNoteTheyBelongTo)
{
    const std::string folder = os::testing::FreshTestFolder("PendingNotesSeal");
    TPendingPostingsFolder notes(folder);
    notes.Note("TWriteOffParaDoc", "00000000000000A1");
    notes.Note("TWriteOffParaDoc", "00000000000000A2");
    ASSERT_EQ(notes.List().size(), 2u);
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(notes.List()[0]), "") << "nothing sealed yet";

    const std::string records("\x01\x00\x02 records of a document", 24);
    notes.Seal("TWriteOffParaDoc", "00000000000000A1", records);
    notes.Seal("TWriteOffParaDoc", "00000000000000FF", "no note of this one");
    notes.Seal("TReceptionParaDoc", "00000000000000A2", "another kind's id");
    const auto listed = notes.List();
    ASSERT_EQ(listed.size(), 2u) << "sealing makes no note";
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(listed[0]), records);
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(listed[1]), "");

    // A kill between writing the copy and its rename.
    os::testing::WriteFileBytes(listed[1].file + ".seal", "half");
    EXPECT_EQ(notes.List().size(), 2u);
    EXPECT_FALSE(os::FileExists(listed[1].file + ".seal")) << "the cut-off copy is gone";
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(listed[1]), "") << "the note as it was";

    // The next start's look adopts what it found.
    TPendingPostingsFolder next(folder);
    next.Seal("TWriteOffParaDoc", "00000000000000A2", "not adopted yet");
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(listed[1]), "");
    next.Adopt(listed[1]);
    next.Seal("TWriteOffParaDoc", "00000000000000A2", records);
    EXPECT_EQ(TPendingPostingsFolder::SealedRecords(listed[1]), records);
    next.Forget("TWriteOffParaDoc", "00000000000000A2");
    EXPECT_FALSE(os::FileExists(listed[1].file));
    ASSERT_EQ(next.List().size(), 1u);
    EXPECT_EQ(next.List()[0].docID, "00000000000000A1");
}

}  // namespace
}  // namespace data
