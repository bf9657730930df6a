/*
 * Runs the header tool's parser and both generators over one sample header held in memory, then
 * checks the generated text by searching it for fragments. The sample is parsed once, and the
 * resulting FHeader feeds GenerateHeader and GenerateSource, whose two strings are what the table
 * of cases points into. Nothing generated here is compiled, so a passing case shows that the text
 * was written, not that it builds. A second parse of the same sample then has to reproduce both
 * strings in full.
 */
#include "HeaderParser.h"

#include <gtest/gtest.h>

using namespace HeaderTool;

namespace
{
	// One class and one interface pair that between them use the function kinds the cases look
	// for: a plain native call, a static one, both kinds of Blueprint event, a custom thunk and a
	// client call. Heal mixes a value, a const reference and a non-const reference, because the
	// last is read differently: Reason is stepped into a local of its own, while OutTable is bound
	// by reference with a temporary behind it. Names and parameter lists here are repeated inside
	// the fragments, so both must be edited together.
	const char* const ThingHeader = R"(#pragma once
UCLASS()
class UThing : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(NonTransactional, TextExportTransient, NonPIEDuplicateTransient)
	FGuid Identity;
	UPROPERTY(VisibleAnywhere, Instanced, DuplicateTransient)
	UObject* ImportRecord;
	UFUNCTION(BlueprintCallable)
	int32 Heal(int32 Amount, const FString& Reason, TMap<FName, int32>& OutTable);
	UFUNCTION(BlueprintPure)
	static bool Check(bool bFlag) { return bFlag; }
	UFUNCTION(BlueprintNativeEvent, Category = "Thing")
	FString Describe(int32 Detail) const;
	UFUNCTION(BlueprintImplementableEvent)
	void OnPoked(int32 Times);
	UFUNCTION(CustomThunk)
	void Custom(int32 Value);
	DECLARE_FUNCTION(execCustom);
	UFUNCTION(Client, Reliable)
	void ClientNotify(const FString& Note, int32 Code);
};

UINTERFACE()
class UPokeable : public UInterface
{
	GENERATED_BODY()
};

class IPokeable
{
	GENERATED_BODY()
public:
	UFUNCTION(BlueprintNativeEvent)
	int32 Poke(int32 Strength, FString& OutNote);
};
)";
}

TEST(CodeGenerator, WritesNativeEntriesAndEventStubs)
{
	// A failed parse ends the test here with the parser's own message, since output from a partly
	// filled header would only produce misleading failures further down.
	FHeader Header;
	std::string Error;
	ASSERT_TRUE(ParseHeader("Thing.h", ThingHeader, Header, Error)) << Error;
	const std::string GeneratedHeader = GenerateHeader(Header, "/Script/M");
	const std::string Source = GenerateSource(Header, "/Script/M", "Thing.h");
	// One expectation about the output. Text points at one of the two strings above, which
	// therefore have to outlive the table.
	struct FCase
	{
		const char* Name;
		const std::string* Text;
		// Matched character for character, tabs and line breaks included, so a change of layout in
		// the generator fails a case just as a change of meaning does.
		const char* Fragment;
		// False turns the case round: the fragment must not occur anywhere in the text.
		bool bPresent;
	};
	// Longer fragments span several lines to pin the order of steps, not just their presence. The
	// client call, for example, must try SendClientCall first and run ProcessEvent only when that
	// returns false, and Execute_Poke must copy OutNote back after ProcessEvent has filled Parms.
	// Fragments ending in a backslash and line break are lines of a multi-line macro. Flag values
	// are compared as printed hexadecimal text, so any added or dropped flag shows up as a missing
	// fragment.
	const FCase Cases[] = {
		{"native entry declared", &GeneratedHeader, "DECLARE_FUNCTION(execHeal);", true},
		{"native event entry declared", &GeneratedHeader, "DECLARE_FUNCTION(execDescribe);", true},
		{"no entry for an implementable event", &GeneratedHeader, "execOnPoked", false},
		{"a custom thunk declares its own entry", &GeneratedHeader, "DECLARE_FUNCTION(execCustom)", false},
		{"native event body declared", &GeneratedHeader, "virtual FString Describe_Implementation(int32 Detail) const;", true},
		{"value parameter read", &Source, "\tFString Z_Param_Reason{};\n\tStack.StepCompiledIn<FProperty>(&Z_Param_Reason);\n", true},
		{"out parameter read by reference", &Source,
			"\tTMap<FName,int32>& Z_Param_OutTable = Stack.StepCompiledInRef<FProperty, TMap<FName,int32>>(&Z_Param_OutTable_Temp);\n", true},
		{"end of parameters", &Source, "\tP_FINISH;\n\tif (Stack.bAbortingExecution)\n", true},
		{"return value written", &Source,
			"\tint32 Z_Result = P_THIS->Heal(Z_Param_Amount, Z_Param_Reason, Z_Param_OutTable);\n\tif (RESULT_PARAM)\n\t{\n\t\t*static_cast<int32*>(RESULT_PARAM) = Z_Result;\n",
			true},
		{"static function called on the class", &Source, "\tbool Z_Result = UThing::Check(Z_Param_bFlag);\n", true},
		{"native event entry runs the native body", &Source, "P_THIS->Describe_Implementation(Z_Param_Detail)", true},
		{"native entries registered", &Source, "&UThing::execHeal, sizeof(FParms_Heal)", true},
		{"custom thunk registered", &Source, "&UThing::execCustom, sizeof(FParms_Custom)", true},
		{"implementable event has no native entry", &Source, "CreateFunction(Type, TEXT(\"OnPoked\"), EFunctionFlags(0x8020800u), static_cast<FNativeFuncPtr>(nullptr)", true},
		{"event stub calls through the found function", &Source,
			"\tUFunction* Function = Self->FindFunctionChecked(FName(TEXT(\"Describe\")));\n\tZ_Construct_UThing_Statics::FParms_Describe Parms;\n\tParms.Detail = Detail;\n\tSelf->ProcessEvent(Function, &Parms);\n\treturn Parms.ReturnValue;\n",
			true},
		{"client call body declared", &GeneratedHeader, "virtual void ClientNotify_Implementation(const FString& Note, int32 Code);", true},
		{"client call entry runs the native body", &Source, "P_THIS->ClientNotify_Implementation(Z_Param_Note, Z_Param_Code)", true},
		{"client call registered as a reliable client function", &Source, "CreateFunction(Type, TEXT(\"ClientNotify\"), EFunctionFlags(0x10204c1u)", true},
		{"client call offered to the network first", &Source,
			"void UThing::ClientNotify(const FString& Note, int32 Code)\n{\n\tUThing* Self = const_cast<UThing*>(this);\n\tUFunction* Function = Self->FindFunctionChecked(FName(TEXT(\"ClientNotify\")));\n\tZ_Construct_UThing_Statics::FParms_ClientNotify Parms;\n\tParms.Note = Note;\n\tParms.Code = Code;\n\tif (!FInProcessNetwork::SendClientCall(Self, Function, &Parms))\n\t{\n\t\tSelf->ProcessEvent(Function, &Parms);\n\t}\n}\n",
			true},
		{"network header included for client calls", &Source, "#include \"Thing.h\"\n#include \"Engine/InProcessNetwork.h\"\n", true},
		{"identity flags: non-transactional, text-export and non-PIE duplicate transient", &Source,
			"STRUCT_OFFSET(UThing, Identity), EPropertyFlags(0x10c00400000000ull)", true},
		{"instanced flags: exported and owned per instance, not duplicated", &Source,
			"STRUCT_OFFSET(UThing, ImportRecord), EPropertyFlags(0x120000002a0009ull)", true},
		{"function category", &Source, "Function->SetMetaData(TEXT(\"Category\"), TEXT(\"Thing\"));", true},
		{"interface call declared", &GeneratedHeader, "\tstatic int32 Execute_Poke(UObject* O, int32 Strength, FString& OutNote); \\\n", true},
		{"interface native body declared", &GeneratedHeader, "\tvirtual int32 Poke_Implementation(int32, FString&) { return int32{}; } \\\n", true},
		{"interface function registered on the interface class", &Source, "CreateFunction(Type, TEXT(\"Poke\"), EFunctionFlags(0x8020c00u), &IPokeable::execPoke", true},
		{"interface entry finds the interface part", &Source,
			"\tIPokeable* Z_This = static_cast<IPokeable*>(Context ? Context->GetNativeInterfaceAddress(UPokeable::StaticClass()) : nullptr);\n", true},
		{"interface call finds the object's function", &Source,
			"int32 IPokeable::Execute_Poke(UObject* O, int32 Strength, FString& OutNote)\n{\n\tcheckf(O, TEXT(\"Execute_Poke may only be called with an object\"));\n\tUObject* Target = const_cast<UObject*>(O);\n\tUFunction* Function = Target->FindFunction(FName(TEXT(\"Poke\")));\n\tif (!Function)\n\t{\n\t\treturn int32{};\n\t}\n",
			true},
		{"interface call copies out parameters back", &Source, "\tTarget->ProcessEvent(Function, &Parms);\n\tOutNote = Parms.OutNote;\n\treturn Parms.ReturnValue;\n", true},
	};
	// EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case name
	// tells which one failed.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Text->find(Case.Fragment) != std::string::npos, Case.bPresent) << Case.Name;
	}

	// Parsed into a fresh FHeader, so that nothing left over from the first parse can influence
	// the comparison.
	FHeader Again;
	ASSERT_TRUE(ParseHeader("Thing.h", ThingHeader, Again, Error));
	// Whole strings are compared here, which catches differences the fragments don't cover. The
	// tool rewrites a file only when its content changes, so output that varied between runs would
	// defeat that check.
	EXPECT_EQ(GenerateHeader(Again, "/Script/M"), GeneratedHeader);
	EXPECT_EQ(GenerateSource(Again, "/Script/M", "Thing.h"), Source);
}
