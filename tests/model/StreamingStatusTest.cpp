// Vorn::StreamingStatus as a whole; its collection and child have their own suites.
#include <OstraVorn/model/StreamingStatus.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>
#include <tests/model/Tables.h>

namespace {

using Fixture::Log;
using Fixture::StreamingStatusRecorder;
using Kyn::Ptr;
using Vorn::StreamingStatus;

TEST(StreamingStatusTest, NewEntityIsEmpty) {
  Ptr<StreamingStatus> const streaming = Kyn::make<StreamingStatus>("streaming");
  EXPECT_EQ(streaming->aclStatusService(), nullptr);
  EXPECT_EQ(streaming->clientHostnames().size(), 0u);
  // One read each from `aclStatusService` and `clientHostnames` above; asking the collection for
  // its size adds none. Another read placed before this line would change the number.
  EXPECT_EQ(streaming->readCounter(), 2u);
  EXPECT_EQ(streaming->changeCounter(), 0u);
  EXPECT_EQ(streaming->notifieeList().count(), 0u);
  EXPECT_TRUE(streaming->kynHasAttrLogInterface());
}

TEST(StreamingStatusTest, NamesItsAttributesAndNoIdPastThem) {
  Ptr<StreamingStatus> const streaming = Kyn::make<StreamingStatus>("streaming");
  EXPECT_EQ(streaming->attributeString(258), "clientHostnames");
  EXPECT_EQ(streaming->attributeString(259), "aclStatusService");
  // Taken from the table, so the check still asks for an unnamed id after a row is added.
  EXPECT_EQ(streaming->attributeString(Tables::pastLastId<StreamingStatus>()), "");
  EXPECT_EQ(streaming->attributeString(154), "kynHasAttrLogInterface");
}

TEST(StreamingStatusTest, ThrowingZeroReferencesHandlerIsToldId5) {
  Log log;
  Ptr<StreamingStatus> const streaming = Kyn::make<StreamingStatus>("streaming");
  // Nobody is attached yet, so this pass leaves no entry in the log.
  streaming->zeroReferencesIs(true);
  auto const a = Fixture::recorder<StreamingStatusRecorder>(&log, "a", *streaming);
  a->hook = [](std::string const& event) {
    if (event == "zeroReferences") {
      throw std::runtime_error("no");
    }
  };
  // The recorder logs the event, its hook throws, and the entity catches that and reports id 5 to
  // the same recorder.
  streaming->zeroReferencesIs(true);
  EXPECT_EQ(log, (Log{"a zeroReferences", "a exception 5"}));
}

TEST(StreamingStatusTest, EndAnnouncesTheChildsRemovalOnceAndNothingElse) {
  Log log;
  Ptr<StreamingStatus> streaming = Kyn::make<StreamingStatus>("streaming");
  auto const a = Fixture::recorder<StreamingStatusRecorder>(&log, "a", *streaming);
  streaming->clientHostnamesIs(1, Kyn::String8("collector"));
  // The test's own pointer keeps the child alive past its parent, so that its cleared parent can
  // be read at the end.
  Ptr<Acl::StatusService> const child = streaming->aclStatusServiceIs("acl");
  log.clear();
  streaming = nullptr;
  // The order is fixed: first the zero-references pass, then the child's removal. The hostname
  // still in the collection is not announced.
  EXPECT_EQ(log, (Log{"a zeroReferences", "a aclStatusService"}));
  EXPECT_EQ(child->parent(), nullptr);
}

TEST(StreamingStatusTest, EndWithoutAChildAnnouncesNothing) {
  Log log;
  auto const a = Kyn::make<StreamingStatusRecorder>(&log, "a");
  {
    // Ends by scope, so there is no zero-references pass either. The collection is filled to show
    // that its entry goes without a call.
    StreamingStatus local("local");
    Fixture::attach(*a, local, false);
    local.clientHostnamesIs(2, Kyn::String8("collector"));
    log.clear();
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a->notifier(), nullptr);
}

}  // namespace
