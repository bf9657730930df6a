/*
 * Checks the rules a function patch must meet before it is applied, and the text formats and
 * lookups those rules rest on. The first tests pin the signature strings, the field permissions of
 * an asset policy and the resolution of default paths. The large table then takes a valid fixture,
 * changes its patch, classes or Contract, and compares the exact text from Validate. The last test
 * confirms that validating leaves the host's flags, functions and default values as they were.
 */
#include "QuorvelFunctionPatches.h"

#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatchFixture.h"
#include "UObject/Package.h"
#include "QuorvelTestSupport.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "Logging/LogCapture.h"
#include "UObject/MathStructs.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Messages = QuorvelFunctionPatchMessages;

namespace
{
	// Returns "ok" only when Validate succeeds and has cleared the seeded text; a success that
	// leaves text behind gets a string that no expectation matches.
	std::string Validated(const UQuorvelFunctionPatch* Patch, const UQuorvelContract* Contract)
	{
		FScopedLogCapture Quiet;
		FString Error = TEXT("earlier");
		const bool bOk = QuorvelFunctionPatches::Validate(Patch, Contract, Error);
		if (bOk)
		{
			return Error.IsEmpty() ? "ok" : "ok with text " + ToUtf8(Error);
		}
		return ToUtf8(Error);
	}

	// Builds the refusal of one function: message, path of the host class, and the host function's
	// name, even where the implementation is at fault.
	FString Refusal(const FQuorvelFunctionPatchFixture& F, const TCHAR* Function)
	{
		return FString(Messages::SignatureOrPermission) + F.Host->GetPathName() + TEXT(" :: ") + Function;
	}
}

TEST(QuorvelFunctionPatchText, SignatureAndNamespaceRootHaveTheirExactForms)
{
	FQuorvelFunctionPatchFixture F;
	// Each parameter is written as name, type and property flags in decimal. A plain parameter has
	// 128, CPF_Parm; the return value has 1408, which is 128 + 256 + 1024 for parameter, out and
	// return.
	EXPECT_EQ(ToUtf8(QuorvelFunctionPatchText::FunctionSignature(F.Host->FindFunctionByName(TEXT("Compute")))),
		"Compute(Input:int32:128;Out:int32:134218112;ReturnValue:int32:1408;)");
	EXPECT_EQ(ToUtf8(QuorvelFunctionPatchText::FunctionSignature(F.Base->FindFunctionByName(TEXT("Greet")))), "Greet(ReturnValue:int32:1408;)");
	// The four GUID words are written in lower case and padded to 8 digits each, so 2 becomes
	// 00000002.
	EXPECT_EQ(ToUtf8(QuorvelFunctionPatchText::NamespaceRoot(FGuid(0xABCDEF01u, 2u, 0x30u, 0xFFFFFFFFu))), "/QV_abcdef010000000200000030ffffffff/");
	EXPECT_EQ(ToUtf8(QuorvelFunctionPatchText::DefaultValueSignature(F.Host->FindPropertyByName(TEXT("Bonus")))), "int32");
	EXPECT_EQ(ToUtf8(QuorvelFunctionPatchText::DefaultValueSignature(F.Host->FindPropertyByName(TEXT("Offset")))), "FVector");
}

TEST(QuorvelAssetFieldIndex, PathsArePermittedByThemselvesTheirPrefixesAndThePolicy)
{
	FQuorvelAssetInfo Policy;
	Policy.bPublic = true;
	Policy.bEditable = true;
	auto AddField = [&Policy](const TCHAR* Path, bool bPublic, bool bEditable) {
		FQuorvelAssetFieldInfo& Field = Policy.Fields.AddDefaulted_GetRef();
		Field.Path = Path;
		Field.bPublic = bPublic;
		Field.bEditable = bEditable;
	};
	AddField(TEXT("Stats"), true, false);
	AddField(TEXT("Hidden"), false, false);
	// These are the policy's own flags, so the record matters only against the duplicate below:
	// were OPEN.INNER to win, editing Open.Inner.Deep would be refused.
	AddField(TEXT("Open.Inner"), true, true);
	// A later record of a path decides nothing.
	AddField(TEXT("OPEN.INNER"), false, false);
	const FQuorvelAssetFieldIndex Index(&Policy);
	struct FCase
	{
		const TCHAR* Path;
		EQuorvelFieldUse Use;
		bool bAllowed;
	};
	constexpr EQuorvelFieldUse Read = EQuorvelFieldUse::Read;
	constexpr EQuorvelFieldUse Edit = EQuorvelFieldUse::Edit;
	// A record covers its own path and whatever follows it after a dot or a bracket, ignoring
	// case, so STATS.Health and Stats[0] cannot be edited. StatsExtra merely begins with the same
	// letters and falls back to the policy, which allows the edit.
	const FCase Cases[] = {
		{TEXT("Stats"), Read, true},
		{TEXT("Stats"), Edit, false},
		{TEXT("STATS.Health"), Edit, false},
		{TEXT("Stats[0]"), Edit, false},
		{TEXT("Stats.Health"), Read, true},
		{TEXT("StatsExtra"), Edit, true},
		{TEXT("Hidden.X"), Read, false},
		{TEXT("Open.Inner.Deep"), Edit, true},
		{TEXT("Unlisted"), Edit, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Index.Allows(Case.Path, Case.Use), Case.bAllowed) << ToUtf8(Case.Path) << (Case.Use == Edit ? " edit" : " read");
	}
	Policy.bEditable = false;
	// A new index is built from the changed policy. An unlisted path may still be read, as the
	// policy stays public, but no longer edited.
	const FQuorvelAssetFieldIndex ReadOnly(&Policy);
	EXPECT_TRUE(ReadOnly.Allows(TEXT("Unlisted"), Read));
	EXPECT_FALSE(ReadOnly.Allows(TEXT("Unlisted"), Edit));
	const FQuorvelAssetFieldIndex None(nullptr);
	EXPECT_TRUE(None.Allows(TEXT("Hidden"), Edit));
}

TEST(QuorvelFunctionPatchValidation, ResolveDefaultPathWalksStructsOnly)
{
	FQuorvelFunctionPatchFixture F;
	void* Address = nullptr;
	UObject* Defaults = F.Host->GetDefaultObject();
	// Empty segments are skipped, so the stray dots leave Offset and X.
	FProperty* X = QuorvelFunctionPatches::ResolveDefaultPath(F.Host, TEXT("..Offset..X."), &Address);
	ASSERT_NE(X, nullptr);
	EXPECT_EQ(X->GetName(), TEXT("X"));
	FProperty* Offset = F.Host->FindPropertyByName(TEXT("Offset"));
	// The address is that of the value inside the class default object: the start of Offset in it,
	// plus the offset of X within the struct.
	EXPECT_EQ(Address, Offset->ContainerPtrToValuePtr<uint8>(Defaults) + X->GetOffset_ForInternal());
	EXPECT_EQ(QuorvelFunctionPatches::ResolveDefaultPath(F.Host, TEXT("Bonus"), &Address), F.Host->FindPropertyByName(TEXT("Bonus")));
	// A segment longer than any name resolves to nothing rather than reaching the name table.
	const FString TooLong = TEXT("Offset.") + FString::ChrN(2000, TEXT('y'));
	// The list covers paths without a segment, steps into an int and a string, unknown names at
	// both levels, and the overlong name.
	for (const FString& Bad : {FString(), FString(TEXT("...")), FString(TEXT("Bonus.X")), FString(TEXT("Missing")), FString(TEXT("Offset.W")),
			 FString(TEXT("Label.Len")), TooLong})
	{
		EXPECT_EQ(QuorvelFunctionPatches::ResolveDefaultPath(F.Host, Bad, &Address), nullptr) << ToUtf8(Bad.Left(40));
		// Address still points at Bonus when the loop starts, so the first failure must clear it.
		EXPECT_EQ(Address, nullptr) << ToUtf8(Bad.Left(40));
	}
}

// The first row changes nothing and must give "ok", which shows that a refusal in another row
// comes from that row's change.
TEST(QuorvelFunctionPatchValidation, HostilePatchesGetTheirExactTexts)
{
	using FChange = std::function<void(FQuorvelFunctionPatchFixture&)>;
	struct FCase
	{
		const char* Name;
		FChange Change;
		// A function rather than a string, because refusals name the host's path, which is known
		// only once the case has its fixture.
		std::function<FString(const FQuorvelFunctionPatchFixture&)> Expected;
	};
	auto Text = [](const TCHAR* Message) { return [Message](const FQuorvelFunctionPatchFixture&) { return FString(Message); }; };
	auto AddDefault = [](FQuorvelFunctionPatchFixture& F, const TCHAR* Path, const TCHAR* Signature, const FString& Value) {
		FQuorvelDefaultReplacement& D = F.Patch->Defaults.AddDefaulted_GetRef();
		D.PropertyPath = Path;
		// The signature is compared without regard to case: INT32 passes for the int32 property,
		// while float is refused.
		D.Signature = Signature;
		// The value is import text, so a string brings its own quotes, and these count towards the
		// limit: 1048574 letters and 2 quotes make 1048576 characters and pass, one letter more is
		// refused. White space may follow a value, but other text may not, as in "9 x".
		D.Value = Value;
	};
	// The rows run from the patch as a whole, through the host's policy and the functions, to the
	// defaults. SetNum(4097) adds blank entries, yet the result is InvalidPatch and not the
	// refusal of an entry, so the count is checked before the entries.
	const FCase Cases[] = {
		{"valid", [](FQuorvelFunctionPatchFixture&) {}, Text(TEXT("ok"))},
		{"zero GUID", [](FQuorvelFunctionPatchFixture& F) { F.Patch->ModGuid = FGuid(); }, Text(Messages::InvalidPatch)},
		{"implementation outside the namespace",
			[](FQuorvelFunctionPatchFixture& F) { F.Patch->ModGuid = QuorvelFixtureGuid(2); }, Text(Messages::InvalidPatch)},
		{"implementation of another parent", [](FQuorvelFunctionPatchFixture& F) { F.Patch->ImplementationClass = FSoftClassPath(F.Host); },
			Text(Messages::InvalidPatch)},
		{"target not a Blueprint class", [](FQuorvelFunctionPatchFixture& F) { F.Patch->TargetClass = FSoftClassPath(UObject::StaticClass()); },
			Text(Messages::InvalidPatch)},
		{"missing target", [](FQuorvelFunctionPatchFixture& F) { F.Patch->TargetClass = FSoftClassPath(); }, Text(Messages::InvalidPatch)},
		{"no functions, no defaults", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions.Empty(); }, Text(Messages::InvalidPatch)},
		{"no functions, one default",
			[AddDefault](FQuorvelFunctionPatchFixture& F) {
				F.Patch->Functions.Empty();
				AddDefault(F, TEXT("Bonus"), TEXT("int32"), TEXT("9"));
			},
			Text(TEXT("ok"))},
		{"4097 functions", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions.SetNum(4097); }, Text(Messages::InvalidPatch)},
		{"4097 defaults", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Defaults.SetNum(4097); }, Text(Messages::InvalidPatch)},
		{"no policy", [](FQuorvelFunctionPatchFixture& F) { F.Contract->AssetPolicies.Empty(); }, Text(Messages::HostNotEditable)},
		{"first policy not editable",
			[](FQuorvelFunctionPatchFixture& F) {
				// The copy is taken before the flag is cleared, so an editable policy follows the
				// locked one. It does not help: the first one decides.
				FQuorvelAssetInfo Later = F.Contract->AssetPolicies[0];
				F.Contract->AssetPolicies[0].bEditable = false;
				F.Contract->AssetPolicies.Add(Later);
			},
			Text(Messages::HostNotEditable)},
		{"final function", [](FQuorvelFunctionPatchFixture& F) { F.Host->FindFunctionByName(TEXT("Compute"))->FunctionFlags |= FUNC_Final; },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"private function", [](FQuorvelFunctionPatchFixture& F) { F.Base->FindFunctionByName(TEXT("Greet"))->FunctionFlags |= FUNC_Private; },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Greet")); }},
		{"Contract member not overridable",
			[](FQuorvelFunctionPatchFixture& F) {
				// The Contract lists Compute with the signature the patch uses, which leaves
				// bOverridable as the ground for refusal.
				FQuorvelTypeInfo& Type = F.Contract->Types.AddDefaulted_GetRef();
				Type.ClassPath = FSoftClassPath(F.Host);
				FQuorvelMemberInfo& Member = Type.Members.AddDefaulted_GetRef();
				Member.Name = TEXT("Compute");
				Member.Signature = F.Patch->Functions[0].Signature;
				Member.bOverridable = false;
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"Contract member overridable, signature in other case",
			[](FQuorvelFunctionPatchFixture& F) {
				FQuorvelTypeInfo& Type = F.Contract->Types.AddDefaulted_GetRef();
				Type.ClassPath = FSoftClassPath(F.Host);
				FQuorvelMemberInfo& Member = Type.Members.AddDefaulted_GetRef();
				Member.Name = TEXT("Compute");
				// The upper-case signature still passes, so the comparison with the Contract
				// ignores case.
				Member.Signature = F.Patch->Functions[0].Signature.ToUpper();
				Member.bOverridable = true;
			},
			Text(TEXT("ok"))},
		{"signature differs", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions[0].Signature = TEXT("Compute(Input:int32:128;)"); },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"duplicate entry", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions.Add(F.Patch->Functions[0]); },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"missing host function", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions[1].FunctionName = TEXT("Absent"); },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Absent")); }},
		{"missing implementation", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions[1].ImplementationName = TEXT("Absent"); },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Greet")); }},
		{"native implementation",
			[](FQuorvelFunctionPatchFixture& F) { F.Implementation->FindFunctionByName(TEXT("Greet_Mod"))->FunctionFlags |= FUNC_Native; },
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Greet")); }},
		{"graph field not editable",
			[](FQuorvelFunctionPatchFixture& F) {
				FQuorvelAssetFieldInfo& Field = F.Contract->AssetPolicies[0].Fields.AddDefaulted_GetRef();
				// Functions have field paths too: $Graph. followed by the function's name. The
				// record forbids Greet although the policy as a whole is editable.
				Field.Path = TEXT("$Graph.Greet");
				Field.bEditable = false;
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Greet")); }},
		{"executor class that is no event executor",
			[](FQuorvelFunctionPatchFixture& F) {
				F.MakeComputeStateful();
				// MakeComputeStateful gives a valid stateful entry, as its own row shows;
				// replacing the executor afterwards leaves only its class wrong.
				F.Patch->Functions[0].ExecutorClass = FSoftClassPath(F.Implementation);
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"stateful replacement", [](FQuorvelFunctionPatchFixture& F) { F.MakeComputeStateful(); }, Text(TEXT("ok"))},
		{"stateful replacement without event id",
			[](FQuorvelFunctionPatchFixture& F) {
				F.MakeComputeStateful();
				// With an executor class still set, a blank event id is refused rather than read
				// as an ordinary replacement.
				F.Patch->Functions[0].EventId.Reset();
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"stateful replacement of an unpublished event",
			[](FQuorvelFunctionPatchFixture& F) {
				F.MakeComputeStateful();
				F.Contract->AssetPolicies[0].Events[0].bOverridable = false;
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"executor outside the namespace",
			[](FQuorvelFunctionPatchFixture& F) {
				F.MakeComputeStateful();
				F.Executor->GetOutermost()->Rename(*(TEXT("/Game/Elsewhere/") + F.Root + TEXT("/BP_Exec")));
				// The patch refers to the class by path, so the reference has to be taken again
				// after the rename; otherwise it would name the old package.
				F.Patch->Functions[0].ExecutorClass = FSoftClassPath(F.Executor);
			},
			[](const FQuorvelFunctionPatchFixture& F) { return Refusal(F, TEXT("Compute")); }},
		{"executor function of another layout",
			[](FQuorvelFunctionPatchFixture& F) {
				F.MakeComputeStateful();
				F.Patch->Functions[0].FunctionName = TEXT("Greet");
				// The ordinary Greet entry goes, since the redirected stateful entry would now
				// duplicate it.
				F.Patch->Functions.RemoveAt(1);
				F.Contract->AssetPolicies[0].Events[0].FunctionName = TEXT("Greet");
				// Function name, event and signature now agree on Greet, so the earlier checks
				// pass and only the executor function, still laid out for Compute, is left to
				// fail.
				F.Patch->Functions[0].Signature = F.Contract->AssetPolicies[0].Events[0].Signature = TEXT("Greet(ReturnValue:int32:1408;)");
			},
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::ParameterLayout) + TEXT("Greet"); }},
		{"other parameter layout", [](FQuorvelFunctionPatchFixture& F) { F.Patch->Functions[1].ImplementationName = TEXT("Compute_Mod"); },
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::ParameterLayout) + TEXT("Greet"); }},
		{"default of 1048576 characters",
			[AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Label"), TEXT("FString"), TEXT("\"") + FString::ChrN(1048574, TEXT('a')) + TEXT("\"")); },
			Text(TEXT("ok"))},
		{"default of 1048577 characters",
			[AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Label"), TEXT("FString"), TEXT("\"") + FString::ChrN(1048575, TEXT('a')) + TEXT("\"")); },
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("Label"); }},
		{"trailing text after a default", [AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Bonus"), TEXT("int32"), TEXT("9 x")); },
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultImport) + TEXT("Bonus"); }},
		{"trailing white space after a default",
			[AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Bonus"), TEXT("INT32"), TEXT("9 \t ")); }, Text(TEXT("ok"))},
		{"default of the wrong type word", [AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Bonus"), TEXT("float"), TEXT("9")); },
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("Bonus"); }},
		{"default through a struct", [AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Offset.X"), TEXT("double"), TEXT("2.5")); },
			Text(TEXT("ok"))},
		{"default through a non-struct", [AddDefault](FQuorvelFunctionPatchFixture& F) { AddDefault(F, TEXT("Bonus.X"), TEXT("int32"), TEXT("1")); },
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("Bonus.X"); }},
		{"duplicate default",
			[AddDefault](FQuorvelFunctionPatchFixture& F) {
				AddDefault(F, TEXT("Bonus"), TEXT("int32"), TEXT("1"));
				// Paths are compared without case, so this is a second entry for Bonus. The error
				// names the path as this entry spells it.
				AddDefault(F, TEXT("BONUS"), TEXT("int32"), TEXT("2"));
			},
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("BONUS"); }},
		{"default under a read-only field",
			[AddDefault](FQuorvelFunctionPatchFixture& F) {
				FQuorvelAssetFieldInfo& Field = F.Contract->AssetPolicies[0].Fields.AddDefaulted_GetRef();
				Field.Path = TEXT("Offset");
				Field.bEditable = false;
				AddDefault(F, TEXT("Offset.X"), TEXT("double"), TEXT("1"));
			},
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("Offset.X"); }},
		{"default property not writable in the Contract",
			[AddDefault](FQuorvelFunctionPatchFixture& F) {
				FQuorvelTypeInfo& Type = F.Contract->Types.AddDefaulted_GetRef();
				Type.ClassPath = FSoftClassPath(F.Host);
				FQuorvelMemberInfo& Member = Type.Members.AddDefaulted_GetRef();
				// The Contract knows the property as offset in lower case, which still matches. It
				// is readable but not marked writable, and that blocks the path below it,
				// Offset.Y.
				Member.Name = TEXT("offset");
				Member.Kind = EQuorvelMemberKind::Property;
				Member.bReadable = true;
				AddDefault(F, TEXT("Offset.Y"), TEXT("double"), TEXT("1"));
			},
			[](const FQuorvelFunctionPatchFixture&) { return FString(Messages::DefaultPermission) + TEXT("Offset.Y"); }},
	};
	for (const FCase& Case : Cases)
	{
		// Cases change flags and packages of the fixture's classes, so each gets a fixture of its
		// own.
		FQuorvelFunctionPatchFixture F;
		Case.Change(F);
		EXPECT_EQ(Validated(F.Patch, F.Contract), ToUtf8(Case.Expected(F))) << Case.Name;
	}
	FQuorvelFunctionPatchFixture F;
	EXPECT_EQ(Validated(nullptr, F.Contract), ToUtf8(Messages::InvalidPatch));
}

TEST(QuorvelFunctionPatchValidation, ValidationChangesNothingLasting)
{
	FQuorvelFunctionPatchFixture F;
	UFunction* Compute = F.Host->FindFunctionByName(TEXT("Compute"));
	const EFunctionFlags Flags = Compute->FunctionFlags;
	const FNativeFuncPtr Native = Compute->GetNativeFunc();
	// The value 42 differs from the 3 that the host's defaults hold, so a trial import that
	// reached the class default object would show in the last check.
	FQuorvelDefaultReplacement& D = F.Patch->Defaults.AddDefaulted_GetRef();
	D.PropertyPath = TEXT("Bonus");
	D.Signature = TEXT("int32");
	D.Value = TEXT("42");
	EXPECT_EQ(Validated(F.Patch, F.Contract), "ok");
	EXPECT_EQ(Compute->FunctionFlags, Flags);
	EXPECT_EQ(Compute->GetNativeFunc(), Native);
	EXPECT_EQ(F.Host->FindFunctionByName(TEXT("Greet"))->GetOwnerClass(), F.Base) << "no override was made";
	EXPECT_EQ(*F.Host->FindPropertyByName(TEXT("Bonus"))->ContainerPtrToValuePtr<int32>(F.Host->GetDefaultObject()), 3);
}
