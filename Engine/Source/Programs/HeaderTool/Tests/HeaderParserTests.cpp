/*
 * Checks the parser on small headers written as string literals, both the declarations it accepts
 * and the messages with which it refuses others. Most tests follow one path: ParseHeader fills an
 * FHeader, sizes are asserted before anything is indexed, and the declarations are compared field
 * by field. Some carry on into GenerateHeader or GenerateSource to see that what was parsed
 * reaches the generated text. File names are passed only as labels, for the text comes from the
 * literal, and line numbers count from the literal's first line.
 */
#include "HeaderParser.h"

#include <gtest/gtest.h>

using namespace HeaderTool;

// Each case holds a single mistake, and the full message is compared, so the file name, line and
// wording are all part of what is tested.
TEST(HeaderParser, RefusesUnknownSpecifiersWithFileAndLine)
{
	struct FCase
	{
		const char* Name;
		const char* Text;
		const char* Error;
	};
	// The reported line depends on the mistake. An unknown specifier is reported where it stands:
	// Replicated is on the sixth line, one below its UPROPERTY. The bit-field, the metadata and
	// the default value are reported at the line of the macro, the fifth, although the declaration
	// itself follows on a later one. In the wildcard case Item passes because F has such a
	// parameter, and only Other is named.
	const FCase Cases[] = {
		{"class", "UCLASS(Placeable)\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n};\n", "Thing.h(1): error: unknown specifier 'Placeable' in UCLASS"},
		{"property", "UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUPROPERTY(EditAnywhere,\n\t\tReplicated)\n\tint32 X;\n};\n",
			"Thing.h(6): error: unknown specifier 'Replicated' in UPROPERTY"},
		{"function", "UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(Server)\n\tvoid F();\n};\n",
			"Thing.h(5): error: unknown specifier 'Server' in UFUNCTION"},
		{"struct", "USTRUCT(Atomic)\nstruct FA\n{\n\tGENERATED_BODY()\n};\n", "Thing.h(1): error: unknown specifier 'Atomic' in USTRUCT"},
		{"enum", "UENUM(Flags)\nenum class EA : uint8 { A };\n", "Thing.h(1): error: unknown specifier 'Flags' in UENUM"},
		{"no body", "UCLASS()\nclass UA : public UObject\n{\n};\n", "Thing.h(1): error: UA has no GENERATED_BODY()"},
		{"bit-field", "USTRUCT()\nstruct FA\n{\n\tGENERATED_BODY()\n\tUPROPERTY()\n\tuint8 bX : 1;\n};\n",
			"Thing.h(5): error: bit-field properties are not supported; use bool"},
		{"wildcard", "UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION(meta = (ArrayParm = \"Items\", ArrayTypeDependentParams = \"Item, Other\"))\n"
					 "\tstatic void F(const TArray<int32>& Items, const int32& Item);\n};\n",
			"Thing.h(5): error: meta ArrayTypeDependentParams of F names 'Other', which is not one of its parameters"},
		{"default", "UCLASS()\nclass UA : public UObject\n{\n\tGENERATED_BODY()\n\tUFUNCTION()\n\tvoid F(FVector V = FVector::ZeroVector);\n};\n",
			"Thing.h(5): error: the default value of parameter V is not a literal, enumerator, NAME_None or nullptr"},
	};
	for (const FCase& Case : Cases)
	{
		// Declared inside the loop so that no case sees declarations or an error left by the one
		// before.
		FHeader Header;
		std::string Error;
		EXPECT_FALSE(ParseHeader("Thing.h", Case.Text, Header, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}
}

// Reads one header that packs in the awkward spellings: specifiers inside comments, a comma within
// a quoted value, nested templates, an array, default arguments and inline bodies. The two Bogus
// specifiers would make the parse fail if comments were not skipped.
TEST(HeaderParser, ReadsDeclarationsAndSkipsCommentsAndBodies)
{
	const char* Text = R"(#pragma once
// UCLASS(Bogus) in a comment is ignored
/* UPROPERTY(Bogus) too */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnHit, UObject*, Other, const FString&, Reason);

UCLASS(Abstract, Config = Game, meta = (DisplayName = "Thing, really"))
class ENGINE_API UThing : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "A|B")
	TMap<FName, TArray<int32>> Table = {};
	UPROPERTY()
	int32 Values[4];
	UFUNCTION(BlueprintCallable, meta = (Keywords = "x", AnyToolKey))
	static bool Check(const UObject* Target, UPARAM(ref) TArray<int32>& Out, int32 Count = 3) { return true; }
	UFUNCTION(BlueprintPure)
	int32 Peek() const { return 1; }
protected:
	UFUNCTION(BlueprintImplementableEvent)
	void OnStart() const;
};
)";
	FHeader Header;
	std::string Error;
	ASSERT_TRUE(ParseHeader("Dir/Thing.h", Text, Header, Error)) << Error;
	ASSERT_EQ(Header.Delegates.size(), 1u);
	EXPECT_EQ(Header.Delegates[0].Name, "FOnHit");
	ASSERT_EQ(Header.Delegates[0].Params.size(), 2u);
	// The written const FString& is taken apart: the type keeps only FString, and const moves into
	// its own flag.
	EXPECT_EQ(Header.Delegates[0].Params[1].Type, "FString");
	EXPECT_TRUE(Header.Delegates[0].Params[1].bConst);

	ASSERT_EQ(Header.Types.size(), 1u);
	const FTypeDecl& Type = Header.Types[0];
	EXPECT_EQ(Type.Name, "UThing");
	EXPECT_EQ(Type.Super, "UObject");
	EXPECT_EQ(Type.BodyLine, 9);
	EXPECT_EQ(Type.Specifiers.Value("Config"), "Game");
	ASSERT_EQ(Type.Specifiers.Meta.size(), 1u);
	// The comma sits inside quotes, so it must not split the metadata into two entries; the size
	// check above would then see 2.
	EXPECT_EQ(Type.Specifiers.Meta[0].second, "Thing, really");
	ASSERT_EQ(Type.Properties.size(), 2u);
	// Spaces between template arguments are dropped, so the same type written with other spacing
	// gives the same text. The initializer after the name is not part of the type.
	EXPECT_EQ(Type.Properties[0].Type, "TMap<FName,TArray<int32>>");
	EXPECT_EQ(Type.Properties[0].Specifiers.Value("Category"), "A|B");
	// The array extent is kept out of the name.
	EXPECT_EQ(Type.Properties[1].Name, "Values");
	ASSERT_EQ(Type.Functions.size(), 3u) << "a const function's inline body ends its declaration";
	const FFunctionDecl& Check = Type.Functions[0];
	EXPECT_TRUE(Check.bStatic);
	EXPECT_EQ(Check.ReturnType, "bool");
	ASSERT_EQ(Check.Params.size(), 3u);
	// For a pointer, const stays in the type because it belongs to the object pointed at, unlike
	// the const reference in the delegate above.
	EXPECT_EQ(Check.Params[0].Type, "const UObject*");
	EXPECT_TRUE(Check.Params[1].bReference);
	EXPECT_FALSE(Check.Params[1].bConst);
	// UPARAM(ref) is what sets this flag; a non-const reference alone leaves it false and counts
	// as an output.
	EXPECT_TRUE(Check.Params[1].bPassByRef);
	EXPECT_FALSE(Check.Params[0].bPassByRef);
	EXPECT_EQ(Check.Params[2].Name, "Count");
	// Metadata keys are free, as in the engine: any key is kept, in order, with or without a value.
	EXPECT_EQ(Check.Specifiers.Meta, (std::vector<std::pair<std::string, std::string>>{{"Keywords", "x"}, {"AnyToolKey", ""}}));
	EXPECT_EQ(Type.Functions[1].Name, "Peek");
	EXPECT_TRUE(Type.Functions[1].bConst);
	// OnStart follows the protected: label, so the access in force at the declaration is what gets
	// recorded.
	EXPECT_EQ(Type.Functions[2].Access, EAccess::Protected);
	EXPECT_TRUE(Type.Functions[2].bConst);
}

// Parses the same text twice and compares the complete output, then looks for two fragments whose
// values come from the input.
TEST(HeaderParser, GeneratedCodeIsDeterministic)
{
	const char* Text = "UENUM()\nenum class EA : uint8 { X, Y };\nUSTRUCT()\nstruct FA\n{\n\tGENERATED_BODY()\n\tUPROPERTY()\n\tint32 V = 0;\n};\n";
	FHeader First;
	FHeader Second;
	std::string Error;
	ASSERT_TRUE(ParseHeader("A.h", Text, First, Error));
	ASSERT_TRUE(ParseHeader("A.h", Text, Second, Error));
	EXPECT_EQ(GenerateHeader(First, "/Script/M"), GenerateHeader(Second, "/Script/M"));
	EXPECT_EQ(GenerateSource(First, "/Script/M", "A.h"), GenerateSource(Second, "/Script/M", "A.h"));
	EXPECT_NE(GenerateHeader(First, "/Script/M").find("#define FID_A_6_GENERATED_BODY"), std::string::npos);
	// Enumerators are written with their enum's name in front, as an enum class requires.
	EXPECT_NE(GenerateSource(First, "/Script/M", "A.h").find("{TEXT(\"Y\"), static_cast<int64>(EA::Y)}"), std::string::npos);
}

// Properties inside "#if WITH_EDITORONLY_DATA" are editor-only; its "#else" branch, other
// conditions and what follows "#endif" are not, however the blocks nest.
TEST(HeaderParser, MarksPropertiesInEditorOnlyBlocks)
{
	// The inner #endif must close only the PLATFORM_WINDOWS block, so that the following #else
	// still belongs to WITH_EDITORONLY_DATA. NestedEditorData inherits the flag from the outer
	// block, and CookedOnly loses it in the #else branch. WITH_EDITOR is a different condition and
	// sets nothing.
	const char* Text = R"(UCLASS()
class UThing : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	int32 Always = 0;
#if WITH_EDITORONLY_DATA
	UPROPERTY()
	int32 EditorData = 0;
#if PLATFORM_WINDOWS
	UPROPERTY()
	int32 NestedEditorData = 0;
#endif
#else
	UPROPERTY()
	int32 CookedOnly = 0;
#endif
#if WITH_EDITOR
	UPROPERTY()
	int32 EditorBuildOnly = 0;
#endif
	UPROPERTY()
	int32 After = 0;
};
)";
	FHeader Header;
	std::string Error;
	ASSERT_TRUE(ParseHeader("Thing.h", Text, Header, Error)) << Error;
	const std::vector<std::pair<std::string, bool>> Expected = {
		{"Always", false}, {"EditorData", true}, {"NestedEditorData", true}, {"CookedOnly", false}, {"EditorBuildOnly", false}, {"After", false}};
	// All six properties are expected, since the parser reads both branches of a condition instead
	// of choosing one. The assertion also keeps the indexing below in range.
	ASSERT_EQ(Header.Types[0].Properties.size(), Expected.size());
	for (size_t I = 0; I < Expected.size(); ++I)
	{
		EXPECT_EQ(Header.Types[0].Properties[I].Name, Expected[I].first);
		EXPECT_EQ(Header.Types[0].Properties[I].bEditorOnly, Expected[I].second) << Expected[I].first;
	}
	// The generated registration carries the flag.
	const std::string Source = GenerateSource(Header, "/Script/M", "Thing.h");
	// The two expected values differ by 0x800000000 alone, which is what being editor-only adds to
	// an otherwise identical int32 property.
	EXPECT_NE(Source.find("UThing, EditorData), EPropertyFlags(0x10000800000000ull)"), std::string::npos) << Source;
	EXPECT_NE(Source.find("UThing, After), EPropertyFlags(0x10000000000000ull)"), std::string::npos);
}

// C++ default arguments reach graphs as the function's "CPP_Default_<parameter>" metadata.
TEST(HeaderParser, RecordsDefaultArgumentsAsGraphTexts)
{
	// One parameter for each accepted spelling of a default. None2 has none even though it follows
	// parameters that do; a C++ compiler would refuse that order, but the parser only reads the
	// text.
	const char* Text = R"(UCLASS()
class UA : public UObject
{
	GENERATED_BODY()
public:
	UFUNCTION(BlueprintCallable)
	void F(int32 Count = 3, float Scale = -1.5f, bool bOn = true, FName Socket = NAME_None, FName Grip = FName(TEXT("Grip")),
		const FString& Label = TEXT("a \"b\""), EAttachmentRule Rule = EAttachmentRule::SnapToTarget, UObject* Target = nullptr, int32 Plain = 0x1F, int32 None2);
};
)";
	FHeader Header;
	std::string Error;
	ASSERT_TRUE(ParseHeader("A.h", Text, Header, Error)) << Error;
	const std::vector<FParamDecl>& Params = Header.Types[0].Functions[0].Params;
	// The expected texts are converted, not copied: the f suffix is dropped from -1.5f, 0x1F
	// becomes decimal 31, the enumerator loses its EAttachmentRule:: prefix, TEXT and FName
	// wrappers are removed, and both NAME_None and nullptr become None.
	const std::vector<std::pair<std::string, std::string>> Expected = {{"Count", "3"}, {"Scale", "-1.5"}, {"bOn", "true"}, {"Socket", "None"}, {"Grip", "Grip"},
		{"Label", "a \"b\""}, {"Rule", "SnapToTarget"}, {"Target", "None"}, {"Plain", "31"}};
	// The extra one is None2, which is checked separately after the loop.
	ASSERT_EQ(Params.size(), Expected.size() + 1);
	for (size_t I = 0; I < Expected.size(); ++I)
	{
		EXPECT_TRUE(Params[I].bHasDefault) << Expected[I].first;
		EXPECT_EQ(Params[I].DefaultValue, Expected[I].second) << Expected[I].first;
	}
	EXPECT_FALSE(Params.back().bHasDefault);
	const std::string Source = GenerateSource(Header, "/Script/M", "A.h");
	// The stored value holds plain quotes, so the generator has to escape them again to produce a
	// valid string literal.
	EXPECT_NE(Source.find("Function->SetMetaData(TEXT(\"CPP_Default_Label\"), TEXT(\"a \\\"b\\\"\"));"), std::string::npos) << Source;
	// A parameter without a default must get no metadata entry at all, not an empty one.
	EXPECT_EQ(Source.find("CPP_Default_None2"), std::string::npos);
}

// A function defined in its class with qualifiers before its body does not swallow the next one.
TEST(HeaderParser, ReadsEveryFunctionAfterInlineQualifiedBodies)
{
	// The four functions end in different ways: a body after const, a body after const override,
	// an empty body, and a plain semicolon. If the parser looked past a body for the next
	// semicolon, it would run into the following declaration and lose it.
	const char* Text = R"(UCLASS()
class UA : public UObject
{
	GENERATED_BODY()
public:
	UFUNCTION(BlueprintPure)
	int32 First() const { return 1; }
	UFUNCTION(BlueprintPure)
	int32 Second() const override { return 2; }
	UFUNCTION(BlueprintCallable)
	void Third() {}
	UFUNCTION(BlueprintCallable)
	void Fourth();
};
)";
	FHeader Header;
	std::string Error;
	ASSERT_TRUE(ParseHeader("A.h", Text, Header, Error)) << Error;
	std::vector<std::string> Names;
	for (const FFunctionDecl& Function : Header.Types[0].Functions)
	{
		Names.push_back(Function.Name);
	}
	// Comparing the whole list shows which function went missing and also checks that declaration
	// order is kept.
	EXPECT_EQ(Names, (std::vector<std::string>{"First", "Second", "Third", "Fourth"}));
	EXPECT_TRUE(Header.Types[0].Functions[0].bConst);
}
