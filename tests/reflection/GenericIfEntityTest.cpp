// What the entity wrappers' base answers itself: attribute 154, the entity base's
// attributes, and every other id and name as unknown.
#include <OstraVorn/framework/GenericIfEntity.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/platform/types/StatusService.h>

#include <gtest/gtest.h>

#include <string>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)

// Supplies nothing but obj(), so the answers to ids, names and operations in these tests come from
// the base class.
class Wrapper final : public Kyn::GenericIfEntity {
 public:
  Wrapper(Kyn::Ptr<Kyn::Entity> entity, bool readOnly)
      : GenericIfEntity(readOnly), entity_(std::move(entity)) {}
  // Hands out a plain pointer without a new reference; entity_ keeps the object alive as long as
  // the wrapper. It is null when the wrapper was made without an entity.
  Kyn::Entity* obj() const override { return entity_.ptr(); }

 private:
  Kyn::Ptr<Kyn::Entity> entity_;
};

TEST(GenericIfEntityTest, TheBaseAnswersTheFrameworkAttributes) {
  auto const entity = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("status"));
  // Read-only, so that the delete below is refused as a change; the reads are not affected.
  Wrapper wrapper(entity, true);
  EXPECT_EQ(wrapper.attributeId("kynHasAttrLogInterface"), Kyn::Entity::hasAttrLogInterfaceId);
  EXPECT_EQ(wrapper.attributeId("name"), 2);
  EXPECT_EQ(wrapper.attributeId("parent"), 3);
  expectError<GenericIf::UnknownAttrException>([&] { wrapper.attributeId("nosuch"); }, "nosuch");

  EXPECT_TRUE(native<bool>(*op(wrapper, Kyn::Entity::hasAttrLogInterfaceId, Op::read)));
  EXPECT_EQ(native<Kyn::Name>(*op(wrapper, 2, Op::read)), Kyn::Name("status"));
  // The entity was made without a parent, and the read then gives a null Ptr, not a generic value
  // that holds null.
  EXPECT_EQ(op(wrapper, 3, Op::read), nullptr);
  EXPECT_NE(std::string(wrapper.strRep().view()).find("Vorn::PlatformStatus"), std::string::npos);

  expectError<GenericIf::ConstException>(
      [&] { op(wrapper, Kyn::Entity::hasAttrLogInterfaceId, Op::del); },
      "attempting to modify a const instance");
  // This attribute has no index, so a key is refused even for a read, and the error names the
  // attribute.
  expectError<GenericIf::BadIndexAttrException>(
      [&] { op(wrapper, Kyn::Entity::hasAttrLogInterfaceId, Op::read, generic(true)); },
      "kynHasAttrLogInterface");
  expectError<GenericIf::OpNotSupportedException>([&] { op(wrapper, 2, Op::count); }, "name");
  // An unknown id is reported as its number, where an unknown name is reported as that name.
  expectError<GenericIf::UnknownAttrException>([&] { op(wrapper, 999, Op::read); }, "999");
}

TEST(GenericIfEntityTest, WithoutAnEntityNothingIsRead) {
  Wrapper wrapper(nullptr, false);
  EXPECT_THROW(op(wrapper, Kyn::Entity::hasAttrLogInterfaceId, Op::read), Kyn::RangeException);
  EXPECT_THROW(op(wrapper, 2, Op::read), Kyn::RangeException);
  // The text form does not throw without an entity, unlike the reads above. The same word is read
  // back as a null reference in the next test.
  EXPECT_EQ(std::string(wrapper.strRep().view()), "None");
}

// An entity of the types libraries is wrapped from an object and from the text of a
// reference to it, as a model entity is.
TEST(GenericIfEntityTest, ALibraryEntityIsWrappedFromItsReference) {
  auto const service = Kyn::make<Acl::StatusService>(Kyn::Name("service"));
  Kyn::KynType const* const type = Acl::StatusService::_fwkType();
  // The cast to PtrInterface picks the overload that wraps an existing object; the next call
  // passes text and so picks the one that parses a reference.
  Ptr<GenericIf> const wrapper =
      type->genericIf(static_cast<Kyn::PtrInterface*>(service.ptr()), true);
  Ptr<GenericIf> const parsed = type->genericIf(wrapper->strRep(), true);
  // Compares addresses, so the text must have led back to this very object and not to an equal
  // one.
  EXPECT_EQ(parsed->voidPtrIs(Kyn::Entity::_fwkType()), service.ptr());
  EXPECT_TRUE(parsed->isReadOnly());
  // Parsing None gives a real wrapper whose object is null, which is why it can be dereferenced
  // here.
  EXPECT_EQ(type->genericIf(Kyn::String8("None"), false)->voidPtrIs(Kyn::Entity::_fwkType()),
            nullptr);
  // The entity is alive while its reference is parsed, so the refusal comes from its type and not
  // from a lost object.
  auto const other = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("status"));
  EXPECT_THROW(type->genericIf(Kyn::valueToStrepOfRawPtr(other.ptr()), false),
               Kyn::ConversionException);
}

}  // namespace
