// Components and their ownership, property tables, and stored form
// descriptions: writing a component, reading it back, and the errors the
// reader raises.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vcl/FormIO.h"
#include "vcl/TypInfo.h"

namespace {

// These tests write components to form text, read such text back and check the errors, using small
// classes whose property tables cover the kinds of value a form can store. WriteComponent goes
// through the tables to produce text; ReadComponent creates the named classes, sets their
// properties through the same tables and binds the root's fields and methods. Logged setters,
// Loaded() and destructors append to this shared list, so a test can compare the order of events.
// The fixture must register the classes and clear the list before each test.
std::vector<std::string> gLog;

// ---- Test classes ----

enum TShade { shNone = -1, shLight = 0, shDark = 1 };
// Built on the first call, so a class table can use it whatever the order of static
// initialisation. The ordinal -1 checks that negative values survive.
const TEnumInfo& ShadeInfo() {
  static const TEnumInfo info{"TShade", {{"shNone", -1}, {"shLight", 0}, {"shDark", 1}}};
  return info;
}

enum TFlag { fgA, fgB, fgC };
using TFlags = TSet<TFlag>;
const TEnumInfo& FlagInfo() {
  static const TEnumInfo info{"TFlag", {{"fgA", 0}, {"fgB", 1}, {"fgC", 2}}};
  return info;
}

// Names for some integers only: 0xFF is written as toRed, while 42, which has no name, stays a
// number. The cast is needed because 0x8000000F exceeds the int32_t range; it becomes -2147483633.
const TIdentMap& ToneIdents() {
  static const TIdentMap info{"TTone", {{"toRed", 0xFF}, {"toSystem", static_cast<int32_t>(0x8000000F)}}};
  return info;
}

// Reached only through TThing's Sub property, so its values are stored with dotted names such as
// Sub.Height. Its Name is an ordinary stored property, unlike a component's, which stands in the
// object header.
class TSub : public TPersistent {
 public:
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v; }
  String Name() const { return name_; }
  void SetName(const String& v) { name_ = v; }
  TFlags Style() const { return style_; }
  void SetStyle(TFlags v) { style_ = v; }

  VCL_INLINE_CLASS_INFO(TSub, TPersistent, [](TClassInfo& c) {
    c.Properties = {prop::Integer<TSub, int>("Height", &TSub::Height, &TSub::SetHeight),
                    prop::Text<TSub>("Name", &TSub::Name, &TSub::SetName),
                    prop::Set<TSub, TFlags>("Style", FlagInfo(), &TSub::Style, &TSub::SetStyle)};
  })

 private:
  int height_ = 0;
  String name_;
  TFlags style_;
};

class TThing : public TComponent {
 public:
  using TComponent::TComponent;
  // The base part still exists while this body runs, so the name can still be read.
  ~TThing() override { gLog.push_back("~" + Name()); }

  int Value() const { return value_; }
  void SetValue(int v) {
    value_ = v;
    Note("Value");
  }
  bool Active() const { return active_; }
  void SetActive(bool v) {
    active_ = v;
    Note("Active");
  }
  TShade Shade() const { return shade_; }
  void SetShade(TShade v) { shade_ = v; }
  String Caption() const { return caption_; }
  void SetCaption(const String& v) {
    caption_ = v;
    Note("Caption");
  }
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  int Fragile() const { return 0; }
  // A library exception from a setter: the reader reports it as EReadError with this text at the
  // end.
  void SetFragile(int) { throw Exception("boom"); }
  int Strict() const { return 0; }
  // Not a library exception, so the reader must let it through unchanged.
  void SetStrict(int) { throw std::runtime_error("not a class-library error"); }
  // There is no setter, so text can change the object's properties but not replace the object:
  // "Sub = 1" is refused.
  TSub* Sub() const { return sub_.get(); }
  void Loaded() override { gLog.push_back("Loaded " + Name()); }

  TNotifyEvent OnPing;
  // Overwritten by each logged setter, so it tells the state at the latest one only.
  bool loadingWhenSet = false;

  VCL_INLINE_CLASS_INFO(TThing, TComponent, [](TClassInfo& c) {
    // The reader creates an object through this when the text names the class; the root passed in
    // becomes the owner.
    c.Create = [](TComponent* owner) -> TComponent* { return new TThing(owner); };
    // The order here is the order in the written text, and a test below relies on Shade being at
    // index 2. Value is left out at its default 0, whereas prop::Always has Count written even
    // then.
    c.Properties = {prop::Integer<TThing, int>("Value", &TThing::Value, &TThing::SetValue, 0, &ToneIdents()),
                    prop::Boolean<TThing>("Active", &TThing::Active, &TThing::SetActive),
                    prop::Enumeration<TThing, TShade>("Shade", ShadeInfo(), &TThing::Shade, &TThing::SetShade),
                    prop::Text<TThing>("Caption", &TThing::Caption, &TThing::SetCaption),
                    prop::Always(prop::Integer<TThing, int>("Count", &TThing::Count, &TThing::SetCount)),
                    prop::Object<TThing, TSub>("Sub", &TThing::Sub),
                    prop::Event<TThing, TNotifyEvent>("OnPing", &TThing::OnPing),
                    prop::Integer<TThing, int>("Fragile", &TThing::Fragile, &TThing::SetFragile),
                    prop::Integer<TThing, int>("Strict", &TThing::Strict, &TThing::SetStrict)};
  })

 private:
  // Runs after the value is stored. The entries carry the component's name, so the reader must set
  // the name before any property.
  void Note(const char* what) {
    gLog.push_back(Name() + "." + what);
    loadingWhenSet = ComponentState().Contains(csLoading);
  }
  int value_ = 0;
  bool active_ = false;
  TShade shade_ = shLight;
  String caption_;
  int count_ = 0;
  std::unique_ptr<TSub> sub_ = std::make_unique<TSub>();
};

// Its constructor fails, as a capture control does without its card.
class ECardInit : public Exception {
 public:
  ECardInit() : Exception("Fail to initialize.") {}
};
// No TFailing class exists: the table is filled by hand, and its Create throws where a failing
// constructor would.
const TClassInfo& FailingClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c;
    c.Name = "TFailing";
    c.Parent = &TComponent::StaticClassInfo();
    c.Create = [](TComponent*) -> TComponent* { throw ECardInit(); };
    return c;
  }();
  return info;
}

class TRootForm : public TComponent {
 public:
  using TComponent::TComponent;
  String Caption() const { return caption_; }
  void SetCaption(const String& v) { caption_ = v; }
  void Loaded() override { gLog.push_back("Loaded " + Name()); }
  void Ping(TObject* sender) { pingedBy = sender; }

  // Set by the reader through the Fields table below. It does not own the component; the root's
  // component list does.
  TThing* Thing1 = nullptr;
  TObject* pingedBy = nullptr;

  VCL_INLINE_CLASS_INFO(TRootForm, TComponent, [](TClassInfo& c) {
    c.Properties = {prop::Text<TRootForm>("Caption", &TRootForm::Caption, &TRootForm::SetCaption)};
    // The cast gives null if the component named Thing1 is of another class, rather than a pointer
    // of the wrong type.
    c.Fields = {{"Thing1", [](TObject* root, TComponent* component) {
                   static_cast<TRootForm*>(root)->Thing1 = dynamic_cast<TThing*>(component);
                 }}};
    // Lets an event stored by method name, such as "OnPing = PingHandler", be bound to the root
    // being read.
    c.Methods = {{"PingHandler", [](TObject* root, TObject* s) { static_cast<TRootForm*>(root)->Ping(s); }}};
  })

 private:
  String caption_;
};

class FormIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs before every test, so registering a class again must be accepted.
    RegisterClass(TThing::StaticClassInfo());
    RegisterClass(FailingClassInfo());
    // Objects destroyed at the end of an earlier test have logged their names after its last
    // check.
    gLog.clear();
  }
  // The parenting function is shared by the whole program; left in place, it would be called by
  // later tests' reads.
  void TearDown() override { SetFormParenting(nullptr); }
};

// ---- Components ----

TEST_F(FormIOTest, OwnerDestroysItsComponentsLastCreatedFirst) {
  auto* owner = new TComponent(nullptr);
  const char* names[] = {"a", "b", "c"};
  for (const char* n : names) (new TThing(owner))->SetName(n);
  ASSERT_EQ(owner->ComponentCount(), 3);
  // Names are matched ignoring case: "B" finds "b".
  EXPECT_EQ(owner->FindComponent("B"), owner->Components(1));
  EXPECT_EQ(owner->FindComponent("d"), nullptr);

  delete owner->Components(1);  // leaves its owner's list on its own
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1)->Name(), "c");

  delete owner;
  // The first entry comes from the deletion by hand; the owner then destroys c before a and does
  // not touch b again.
  EXPECT_EQ(gLog, (std::vector<std::string>{"~b", "~c", "~a"}));
}

TEST_F(FormIOTest, DesigningFlagAndBaseTables) {
  TComponent c(nullptr);
  EXPECT_FALSE(c.ComponentState().Contains(csDesigning));
  c.SetDesigning(true);
  EXPECT_TRUE(c.ComponentState().Contains(csDesigning));
  c.SetDesigning(false);
  EXPECT_FALSE(c.ComponentState().Contains(csDesigning));

  EXPECT_STREQ(TPersistent::StaticClassInfo().Name, "TPersistent");
  EXPECT_TRUE(TPersistent::StaticClassInfo().AllProperties().empty());
  EXPECT_STREQ(c.ClassInfo()->Name, "TComponent");
  const TPropInfo* tag = c.ClassInfo()->FindProperty("tag");
  ASSERT_NE(tag, nullptr);
  // Writes through the table entry, as the reader does, and the object's own getter must see the
  // value.
  tag->SetOrdinal(&c, 7);
  EXPECT_EQ(c.Tag(), 7);
  EXPECT_EQ(c.ClassInfo()->FindProperty("Name"), nullptr) << "the name is the object header, not a property";
}

// ---- Property tables ----

TEST_F(FormIOTest, TablesFindByNameIgnoringCaseAndListAncestorsFirst) {
  const TClassInfo& thing = TThing::StaticClassInfo();
  std::vector<std::string> names;
  for (const TPropInfo* p : thing.AllProperties()) names.push_back(p->Name);
  ASSERT_GE(names.size(), 2u);
  // Tag is inherited from TComponent, so it precedes the class's own Value.
  EXPECT_EQ(names[0], "Tag");
  EXPECT_EQ(names[1], "Value");
  // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
  EXPECT_EQ(thing.FindProperty("SHADE"), &thing.Properties[2]);
  EXPECT_EQ(thing.FindProperty("Missing"), nullptr);

  const TClassInfo& root = TRootForm::StaticClassInfo();
  // This class has no entries of its own, so both finds below succeed only by going on to the
  // parent.
  TClassInfo derived;
  derived.Name = "TDerivedForm";
  derived.Parent = &root;
  EXPECT_EQ(derived.FindMethod("pinghandler"), &root.Methods[0]);
  EXPECT_EQ(derived.FindField("THING1"), &root.Fields[0]);
  EXPECT_EQ(derived.FindMethod("Other"), nullptr);

  long long ordinal = 5;
  // The result and the ordinal are separate because -1 is a valid ordinal here and could not also
  // signal failure.
  EXPECT_TRUE(ShadeInfo().OrdinalOf("SHNONE", ordinal));
  EXPECT_EQ(ordinal, -1);
  EXPECT_FALSE(ShadeInfo().OrdinalOf("shPurple", ordinal));
  EXPECT_STREQ(ShadeInfo().NameOf(1), "shDark");
  EXPECT_EQ(ShadeInfo().NameOf(7), nullptr);

  EXPECT_EQ(FindClass("tthing"), &thing);
  EXPECT_EQ(FindClass("TUnknown"), nullptr);
}

TEST_F(FormIOTest, FormResourcesAreFoundByNameInAnyCase) {
  // Static, so that the text outlives this test as its registration may.
  static const char text[] = "object x: TRootForm\nend\n";
  RegisterFormResource("TROOTFORM", text);
  EXPECT_EQ(FindFormResource("TRootForm"), text);
  EXPECT_EQ(FindFormResource("TNOFORM"), nullptr);
}

// ---- Writing and reading back ----

TEST_F(FormIOTest, WriterStoresOnlyValuesOffTheirDefaults) {
  TRootForm root(nullptr);
  root.SetName("Root1");
  (new TThing(&root))->SetName("Thing1");
  EXPECT_EQ(WriteComponent(&root),
            "object Root1: TRootForm\n"
            "  object Thing1: TThing\n"
            "    Count = 0\n"
            "  end\n"
            "end\n");
}

TEST_F(FormIOTest, WrittenFormReadsBackToTheSameValues) {
  TRootForm original(nullptr);
  original.SetName("Root1");
  original.SetCaption("Form 'one'");
  auto* thing = new TThing(&original);
  thing->SetName("Thing1");
  thing->SetTag(-3);
  thing->SetValue(0xFF);
  thing->SetActive(true);
  thing->SetShade(shNone);
  thing->SetCaption("X\xEF\xBC\x9A \xE8\xA8\x88\xE6\x95\xB8 it's");  // full-width colon, two CJK characters
  thing->SetCount(12);
  thing->Sub()->SetHeight(-16);
  thing->Sub()->SetName("\xE6\xA8\x99");
  thing->Sub()->SetStyle({fgA, fgC});
  // The function does nothing; only the method name is written. Reading must therefore find the
  // handler by that name in the new root.
  thing->OnPing = TNotifyEvent([](TObject*) {}, "PingHandler");
  auto* second = new TThing(&original);
  second->SetName("Thing2");
  second->SetValue(42);

  // The expected text shows the string rules: a quote is doubled, and each character outside ASCII
  // becomes # and its decimal code point, with the quoted part closed before it and reopened
  // after.
  const String text = WriteComponent(&original);
  EXPECT_EQ(text,
            "object Root1: TRootForm\n"
            "  Caption = 'Form ''one'''\n"
            "  object Thing1: TThing\n"
            "    Tag = -3\n"
            "    Value = toRed\n"
            "    Active = True\n"
            "    Shade = shNone\n"
            "    Caption = 'X'#65306' '#35336#25976' it''s'\n"
            "    Count = 12\n"
            "    Sub.Height = -16\n"
            "    Sub.Name = #27161\n"
            "    Sub.Style = [fgA, fgC]\n"
            "    OnPing = PingHandler\n"
            "  end\n"
            "  object Thing2: TThing\n"
            "    Value = 42\n"
            "    Count = 0\n"
            "  end\n"
            "end\n");

  TRootForm copy(nullptr);
  ReadComponent(&copy, text);
  EXPECT_EQ(copy.Name(), "Root1");
  EXPECT_EQ(copy.Caption(), original.Caption());
  ASSERT_EQ(copy.ComponentCount(), 2);
  ASSERT_NE(copy.Thing1, nullptr);
  EXPECT_EQ(copy.Thing1, copy.Components(0));
  const TThing& t = *copy.Thing1;
  EXPECT_EQ(t.Name(), "Thing1");
  EXPECT_EQ(t.Tag(), -3);
  EXPECT_EQ(t.Value(), 0xFF);
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.Shade(), shNone);
  EXPECT_EQ(t.Caption(), thing->Caption());
  EXPECT_EQ(t.Count(), 12);
  EXPECT_EQ(t.Sub()->Height(), -16);
  EXPECT_EQ(t.Sub()->Name(), thing->Sub()->Name());
  EXPECT_EQ(t.Sub()->Style(), (TFlags{fgA, fgC}));
  EXPECT_EQ(t.OnPing.MethodName, "PingHandler");
  ASSERT_TRUE(t.OnPing);
  // The original's handler does nothing, so pingedBy can change only if the event was bound to the
  // copy's own method.
  t.OnPing(copy.Thing1);
  EXPECT_EQ(copy.pingedBy, copy.Thing1);
  // Writing the copy again also catches differences in values not compared one by one above.
  EXPECT_EQ(WriteComponent(&copy), text);
}

// Bytes that are not well-formed UTF-8 (a stray byte, an overlong form, a
// surrogate, a sequence cut short) are stored one #n each, as U+0080..U+00FF
// would be; a character beyond the first plane is one #n.
TEST_F(FormIOTest, WriterStoresEachByteThatIsNotUtf8ByItself) {
  TRootForm original(nullptr);
  original.SetName("Root1");
  // In order: FF gives 255, the overlong C0 80 gives 192 and 128, the surrogate ED A0 80 gives
  // three numbers, the valid F0 9F 98 80 gives the single 128512, and the cut-off E2 82 gives 226
  // and 130.
  original.SetCaption("a\xFF\xC0\x80\xED\xA0\x80\xF0\x9F\x98\x80\xE2\x82");
  const String text = WriteComponent(&original);
  EXPECT_EQ(text,
            "object Root1: TRootForm\n"
            "  Caption = 'a'#255#192#128#237#160#128#128512#226#130\n"
            "end\n");
  TRootForm copy(nullptr);
  ReadComponent(&copy, text);
  // The texts are compared, not the captions, because #255 is written for a raw byte and for
  // U+00FF alike.
  EXPECT_EQ(WriteComponent(&copy), text);
}

TEST_F(FormIOTest, ReaderAppliesInStoredOrderAndCallsLoadedAtTheEnd) {
  TRootForm root(nullptr);
  ReadComponent(&root,
                "object Root1: TRootForm\n"
                "  object A: TThing\n"
                "    Caption = 'first'\n"
                "    Value = 1\n"
                "    Active = True\n"
                "  end\n"
                "  object B: TThing\n"
                "    Value = 2\n"
                "  end\n"
                "end\n");
  // Loaded waits until the whole text is applied, so a component may rely on its siblings there.
  // The children come in stored order and the root last.
  EXPECT_EQ(gLog, (std::vector<std::string>{"A.Caption", "A.Value", "A.Active", "B.Value", "Loaded A", "Loaded B",
                                            "Loaded Root1"}));
  auto* a = static_cast<TThing*>(root.FindComponent("A"));
  // Set by the last logged setter, Active, so the flag was still on after the other properties of
  // A.
  EXPECT_TRUE(a->loadingWhenSet);
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  EXPECT_FALSE(root.ComponentState().Contains(csLoading));
}

TEST_F(FormIOTest, NestedObjectsAreOwnedByRootAndParentedByTheirEnclosingObject) {
  // Static, so that the lambda below can use it without a capture; cleared in case the test is
  // repeated in one run.
  static std::vector<std::pair<std::string, std::string>> parented;
  parented.clear();
  SetFormParenting([](TComponent* child, TComponent* parent) { parented.emplace_back(child->Name(), parent->Name()); });
  TRootForm root(nullptr);
  ReadComponent(&root,
                "object Root1: TRootForm\n"
                "  object Panel: TThing\n"
                "    object Inner: TThing\n"
                "      Value = 5\n"
                "    end\n"
                "  end\n"
                "end\n");
  // Inner stands inside Panel in the text, yet the root owns both. Nesting decides only the parent
  // passed to the function above.
  ASSERT_EQ(root.ComponentCount(), 2);
  EXPECT_EQ(root.Components(1)->Name(), "Inner");
  EXPECT_EQ(parented, (std::vector<std::pair<std::string, std::string>>{{"Panel", "Root1"}, {"Inner", "Panel"}}));
}

TEST_F(FormIOTest, ReaderAcceptsEveryNotationOfValues) {
  TRootForm root(nullptr);
  // The caption joins 'a', #66 (B), 'c', #$44 (hexadecimal, 68, D) and, after the plus sign, 'e'
  // from the next line. Likewise $10 is 16 and -$10 is -16, and identifiers match in any case.
  ReadComponent(&root,
                "object Root1: TRootForm\n"
                "  Caption = 'a'#66'c'#$44 +\n"
                "    'e'\n"
                "  object Thing1: TThing\n"
                "    Value = $10\n"
                "    Count = -$10\n"
                "    Shade = SHDARK\n"
                "    Active = false\n"
                "    Sub.Style = []\n"
                "    Caption = ''\n"
                "  end\n"
                "end\n");
  EXPECT_EQ(root.Caption(), "aBcDe");
  EXPECT_EQ(root.Thing1->Value(), 16);
  EXPECT_EQ(root.Thing1->Count(), -16);
  EXPECT_EQ(root.Thing1->Shade(), shDark);
}

// ---- Errors ----

String Form(const String& thingBody) {
  return "object Root1: TRootForm\n  object Thing1: TThing\n" + thingBody + "  end\nend\n";
}

String ReadError(const String& text) {
  TRootForm root(nullptr);
  try {
    ReadComponent(&root, text);
  } catch (const EReadError& e) {
    // A failed read must also clear the loading flag, or the root would go on behaving as if half
    // loaded.
    EXPECT_FALSE(root.ComponentState().Contains(csLoading));
    return e.Message();
  }
  // Equals no expected message, so a read that wrongly succeeds fails the comparison. Other
  // exception types leave this function and fail the test.
  return "no EReadError";
}

TEST_F(FormIOTest, FailingPropertyRaisesReadErrorNamingComponentAndProperty) {
  // A message holds the component, the full dotted property path and the reason. The reason is the
  // setter's own text for Fragile, a missing property for an unknown name or step, and an invalid
  // value where the property exists but refuses the notation, as Active does with 1.
  struct Case {
    String text, message;
  } cases[] = {
      {Form("    Fragile = 1\n"), "Error reading Thing1.Fragile: boom"},
      {Form("    Nope = 1\n"), "Error reading Thing1.Nope: Property Nope does not exist"},
      {Form("    Sub.Nope = 1\n"), "Error reading Thing1.Sub.Nope: Property Sub.Nope does not exist"},
      {Form("    Caption.Length = 1\n"), "Error reading Thing1.Caption.Length: Property Caption.Length does not exist"},
      {Form("    Value = 'text'\n"), "Error reading Thing1.Value: Invalid property value"},
      {Form("    Value = toBlue\n"), "Error reading Thing1.Value: Invalid property value"},
      {Form("    Active = 1\n"), "Error reading Thing1.Active: Invalid property value"},
      {Form("    Shade = shPurple\n"), "Error reading Thing1.Shade: Invalid property value"},
      {Form("    Sub.Style = [fgA, fgZ]\n"), "Error reading Thing1.Sub.Style: Invalid property value"},
      {Form("    Caption = Ident\n"), "Error reading Thing1.Caption: Invalid property value"},
      {Form("    OnPing = Missing\n"), "Error reading Thing1.OnPing: Invalid property value"},
      {Form("    Sub = 1\n"), "Error reading Thing1.Sub: Invalid property value"},
      {"object Root1: TRootForm\n  Bogus = 1\nend\n", "Error reading Root1.Bogus: Property Bogus does not exist"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.text), c.message) << c.text;
}

TEST_F(FormIOTest, UnreadableTextRaisesReadErrorWithItsLine) {
  struct Case {
    String text, prefix;
  } cases[] = {
      {"object Root1: TRootForm\n  Caption 'x'\nend\n", "Line 2: "},
      {"object Root1: TRootForm\n\n  Caption = 'open\nend\n", "Line 3: "},
      {"object Root1: TRootForm\n  Caption = 'a' +\n  end\n", "Line 3: "},
      {"object Root1: TRootForm\n  Caption = 'x'\n", "Line 3: "},
      {"object Root1: TRootForm\nend\nextra\n", "Line 3: "},
      {"object Root1: TOtherForm\nend\n", "Line 1: "},
      {"object Root1: TRootForm\n  Count = 99999999999999999999\nend\n", "Line 2: "},
      {"object Root1: TRootForm\n  Caption = ?\nend\n", "Line 2: "},
  };
  for (const Case& c : cases) {
    const String message = ReadError(c.text);
    // Only the beginning is compared, which leaves the wording after the line number free.
    EXPECT_EQ(message.compare(0, c.prefix.size(), c.prefix), 0) << message << "\n" << c.text;
  }
}

TEST_F(FormIOTest, UnknownClassRaisesClassNotFound) {
  TRootForm root(nullptr);
  try {
    ReadComponent(&root, "object Root1: TRootForm\n  object X: TFoo\n  end\nend\n");
    // Without this, a read that raises nothing would pass unnoticed.
    FAIL() << "no exception";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TFoo not found");
  }
}

// The capture control's card failure must reach the program entry as its
// own exception, and a writer's non-library failure as itself.
TEST_F(FormIOTest, ConstructorAndForeignExceptionsPassUnwrapped) {
  TRootForm root(nullptr);
  EXPECT_THROW(ReadComponent(&root, "object Root1: TRootForm\n  object C: TFailing\n  end\nend\n"), ECardInit);
  // The failed constructor must leave no component behind in the root.
  EXPECT_EQ(root.ComponentCount(), 0);

  // A new root, as the failed read stopped partway through the first one.
  TRootForm other(nullptr);
  EXPECT_THROW(ReadComponent(&other, Form("    Strict = 1\n")), std::runtime_error);
}

}  // namespace
