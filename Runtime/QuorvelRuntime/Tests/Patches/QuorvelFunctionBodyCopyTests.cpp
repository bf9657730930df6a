/*
 * Checks how a bytecode function is copied from a Mod's implementation class into a host class,
 * and when the copy is refused. The copy tests assemble a body by hand on a class below the
 * fixture's base, finish that class, and pass the body to CopyIntoHost through Copied, which folds
 * result and error text into one string. The last test copies nothing and asks AreRebindCompatible
 * directly which property may stand in for another.
 */
#include "QuorvelFunctionPatches.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTestSupport.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Serialization/ArchiveUObject.h"
#include "UObject/Script.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <string>

namespace Messages = QuorvelFunctionPatchMessages;

namespace
{
	// Every property and object that a function's bytecode references.
	class FReferenceList : public FArchiveUObject
	{
	public:
		FReferenceList() { ArIsObjectReferenceCollector = true; }
		void SerializeObject(UObject*& Object) override { Objects.Add(Object); }
		void SerializeField(FField*& Field) override { Fields.Add(Field); }
		void SerializeName(FName&) override {}
		TArray<UObject*> Objects;
		TArray<FField*> Fields;
	};

	// Walks the bytecode with the archive as visitor. The expectation matters because a walk that
	// broke off early would leave a short list, and the negative checks could pass on it.
	void CollectReferences(UFunction* Function, FReferenceList& List)
	{
		EXPECT_TRUE(SerializeScript(Function, List));
	}

	// A Mod implementation class below the fixture's base, whose function Body is written by Write.
	struct FImplementation
	{
		FBlueprintClassBuilder Builder;
		UFunction* Body = nullptr;

		// The class path lies in the namespace of fixture GUID 1 and includes the fixture's Root.
		// The parent is F.Base, not the host, so a body refers to a class that the copy has to
		// replace.
		FImplementation(const FQuorvelFunctionPatchFixture& F, const TCHAR* Name)
			: Builder(*FString::Printf(TEXT("%s%s/%s"), *QuorvelFixtureNamespace(1), *F.Root, Name), F.Base)
		{
		}
	};

	// Returns "ok" for a copy with an empty error, the error text for a refusal, and a marked text
	// when a copy comes with an error left over. The seeded "earlier" exposes a success that does
	// not clear the text.
	std::string Copied(UFunction* Source, UClass* Host, UFunction** OutCopy = nullptr)
	{
		FString Error = TEXT("earlier");
		UFunction* Copy = QuorvelFunctionPatches::CopyIntoHost(Source, Host, Error);
		if (OutCopy != nullptr)
		{
			*OutCopy = Copy;
		}
		if (Copy == nullptr)
		{
			return ToUtf8(Error);
		}
		return Error.IsEmpty() ? "ok" : "copy with text " + ToUtf8(Error);
	}
}

TEST(QuorvelFunctionBodyCopy, ReferencesMoveToTheHostAndSelfTypedLocalsAreRetyped)
{
	FQuorvelFunctionPatchFixture F;
	FImplementation I(F, TEXT("BP_Copy"));
	FProperty* Bonus = I.Builder.AddVariable<int32>(TEXT("Bonus"));
	UFunction* Body = I.Builder.AddFunction(TEXT("Body"));
	// The three locals are typed with the implementation class as object, array element and
	// metaclass. Many and Kind are not used by the script, so only the property checks on the copy
	// can show their retyping.
	FProperty* Me = FScriptAssembler::AddObjectProperty(Body, TEXT("Me"), I.Builder.Class);
	FProperty* Many = FScriptAssembler::AddObjectArrayProperty(Body, TEXT("Many"), I.Builder.Class);
	FProperty* Kind = FScriptAssembler::AddClassProperty(Body, TEXT("Kind"), I.Builder.Class);
	FScriptAssembler::AddProperty<int32>(Body, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
	FBlueprintClassBuilder::LinkFunction(Body);
	FScriptAssembler A(Body);
	// The cast embeds the implementation class itself in the bytecode, which gives the copy an
	// object reference to move besides the property references.
	A.LetObj().Local(Me).DynamicCast(I.Builder.Class).Self();
	A.Let(Bonus).Instance(Bonus).IntConst(4);
	A.Return().Instance(Bonus).EndOfScript();
	A.Finish();
	(void)Many;
	(void)Kind;
	UClass* Implementation = I.Builder.Finish();

	UFunction* Copy = nullptr;
	ASSERT_EQ(Copied(Body, F.Host, &Copy), "ok");
	EXPECT_EQ(Copy->GetOuter(), F.Host);
	EXPECT_TRUE(Copy->GetName().StartsWith(TEXT("__QuorvelFunction")));
	EXPECT_TRUE(Copy->HasAnyFlags(RF_Transient));
	EXPECT_FALSE(Copy->HasAnyFlags(EObjectFlags(RF_Public | RF_Standalone)));
	EXPECT_EQ(CastField<FObjectProperty>(Copy->FindPropertyByName(TEXT("Me")))->PropertyClass, F.Host);
	EXPECT_EQ(CastField<FObjectProperty>(CastField<FArrayProperty>(Copy->FindPropertyByName(TEXT("Many")))->Inner)->PropertyClass, F.Host);
	EXPECT_EQ(CastField<FClassProperty>(Copy->FindPropertyByName(TEXT("Kind")))->MetaClass, F.Host);

	FReferenceList References;
	CollectReferences(Copy, References);
	EXPECT_FALSE(References.Objects.Contains(Implementation)) << "the cast names the host class";
	EXPECT_TRUE(References.Objects.Contains(F.Host));
	// A class variable must now point at the host's property of the same name, while a local must
	// point at the copy's own property.
	EXPECT_TRUE(References.Fields.Contains(F.Host->FindPropertyByName(TEXT("Bonus"))));
	EXPECT_FALSE(References.Fields.Contains(Bonus));
	EXPECT_TRUE(References.Fields.Contains(Copy->FindPropertyByName(TEXT("Me"))));

	UFunction* Second = nullptr;
	ASSERT_EQ(Copied(Body, F.Host, &Second), "ok");
	EXPECT_NE(Second->GetFName(), Copy->GetFName()) << "every copy has a name of its own";
	EXPECT_EQ(Copy->EventGraphFunction, nullptr);
}

TEST(QuorvelFunctionBodyCopy, ReferencesWithoutACounterpartAreRefused)
{
	struct FCase
	{
		const char* Name;
		// Writes the body; returns the expected text.
		std::function<FString(FBlueprintClassBuilder&, UFunction*)> Write;
	};
	const FCase Cases[] = {
		{"host property of another type",
			[](FBlueprintClassBuilder& B, UFunction* Body) {
				// The host's Label is a string, so the name is found but the kind differs.
				FProperty* Label = B.AddVariable<int32>(TEXT("Label"));
				FScriptAssembler A(Body);
				A.Let(Label).Instance(Label).IntConst(1).Return().Nothing().EndOfScript();
				A.Finish();
				return FString(Messages::IncompatibleHostProperty) + TEXT("Label");
			}},
		{"property the host lacks",
			[](FBlueprintClassBuilder& B, UFunction* Body) {
				FProperty* Extra = B.AddVariable<int32>(TEXT("Extra"));
				FScriptAssembler A(Body);
				A.Let(Extra).Instance(Extra).IntConst(1).Return().Nothing().EndOfScript();
				A.Finish();
				return FString(Messages::IncompatibleHostProperty) + TEXT("Extra");
			}},
		{"function the host lacks",
			[](FBlueprintClassBuilder& B, UFunction* Body) {
				// Helper gets a valid body of its own, so the refusal comes from the host having
				// no function of that name.
				UFunction* Helper = B.AddFunction(TEXT("Helper"));
				FBlueprintClassBuilder::LinkFunction(Helper);
				FScriptAssembler H(Helper);
				H.Return().Nothing().EndOfScript();
				H.Finish();
				FScriptAssembler A(Body);
				A.CallFinal(Helper).EndParms().Return().Nothing().EndOfScript();
				A.Finish();
				return FString(Messages::MissingHostFunction) + TEXT("Helper");
			}},
		{"two failures report the later",
			[](FBlueprintClassBuilder& B, UFunction* Body) {
				// The copy goes on after the first miss, and the text of the later one replaces
				// it.
				FProperty* First = B.AddVariable<int32>(TEXT("FirstMissing"));
				FProperty* Second = B.AddVariable<int32>(TEXT("SecondMissing"));
				FScriptAssembler A(Body);
				A.Let(First).Instance(First).IntConst(1);
				A.Let(Second).Instance(Second).IntConst(2).Return().Nothing().EndOfScript();
				A.Finish();
				return FString(Messages::IncompatibleHostProperty) + TEXT("SecondMissing");
			}},
		{"malformed bytecode",
			[](FBlueprintClassBuilder&, UFunction* Body) {
				FScriptAssembler A(Body);
				A.Return().Nothing().EndOfScript();
				A.Finish();
				// The extra byte in front pushes the first real opcode to offset 1, so reading
				// starts on 0xEE.
				Body->Script.Insert(0xEE, 0);
				return FString(Messages::MalformedBody) + TEXT("Body");
			}},
		{"truncated operand",
			[](FBlueprintClassBuilder&, UFunction* Body) {
				FScriptAssembler A(Body);
				A.Return().IntConst(1).EndOfScript();
				A.Finish();
				// The full script is 7 bytes: return, constant opcode, 4 operand bytes, end of
				// script. Keeping 3 leaves a single operand byte, so the script ends inside the
				// constant.
				Body->Script.SetNum(3);
				return FString(Messages::MalformedBody) + TEXT("Body");
			}},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelFunctionPatchFixture F;
		FImplementation I(F, TEXT("BP_Bad"));
		UFunction* Body = I.Builder.AddFunction(TEXT("Body"));
		FBlueprintClassBuilder::LinkFunction(Body);
		// Write runs before Finish because some cases still add variables or functions to the
		// class.
		const FString Expected = Case.Write(I.Builder, Body);
		I.Builder.Finish();
		EXPECT_EQ(Copied(Body, F.Host), ToUtf8(Expected)) << Case.Name;
	}
}

// AreRebindCompatible takes the host-side property first and the source-side one second, then the
// class pair. From may become To, but not the other way round.
TEST(QuorvelFunctionBodyCopy, CompatibilityFollowsKindsAndTheClassPair)
{
	FQuorvelFunctionPatchFixture F;
	FImplementation I(F, TEXT("BP_Types"));
	UClass* From = I.Builder.Class;
	UClass* To = F.Host;
	UFunction* Holder = I.Builder.AddFunction(TEXT("Holder"));
	FProperty* ObjectFrom = FScriptAssembler::AddObjectProperty(Holder, TEXT("ObjectFrom"), From);
	FProperty* ObjectTo = FScriptAssembler::AddObjectProperty(Holder, TEXT("ObjectTo"), To);
	FProperty* ArrayFrom = FScriptAssembler::AddObjectArrayProperty(Holder, TEXT("ArrayFrom"), From);
	FProperty* ArrayTo = FScriptAssembler::AddObjectArrayProperty(Holder, TEXT("ArrayTo"), To);
	FProperty* ClassFrom = FScriptAssembler::AddClassProperty(Holder, TEXT("ClassFrom"), From);
	FProperty* ClassTo = FScriptAssembler::AddClassProperty(Holder, TEXT("ClassTo"), To);
	FProperty* Int = FScriptAssembler::AddProperty<int32>(Holder, TEXT("Int"));
	FProperty* OtherInt = FScriptAssembler::AddProperty<int32>(Holder, TEXT("OtherInt"));
	FProperty* Float = FScriptAssembler::AddProperty<float>(Holder, TEXT("Float"));
	FBlueprintClassBuilder::LinkFunction(Holder);
	I.Builder.Finish();
	using QuorvelFunctionPatches::AreRebindCompatible;
	EXPECT_TRUE(AreRebindCompatible(Int, OtherInt, From, To));
	EXPECT_FALSE(AreRebindCompatible(Float, Int, From, To));
	EXPECT_TRUE(AreRebindCompatible(ObjectTo, ObjectFrom, From, To));
	EXPECT_FALSE(AreRebindCompatible(ObjectFrom, ObjectTo, From, To)) << "direction matters";
	EXPECT_TRUE(AreRebindCompatible(ArrayTo, ArrayFrom, From, To));
	EXPECT_TRUE(AreRebindCompatible(ClassTo, ClassFrom, From, To));
	// A class property is itself a kind of object property in the engine, so this refusal shows
	// that the exact kind is compared, not mere derivation.
	EXPECT_FALSE(AreRebindCompatible(ClassTo, ObjectFrom, From, To));
	EXPECT_FALSE(AreRebindCompatible(ArrayTo, ObjectFrom, From, To));
}
