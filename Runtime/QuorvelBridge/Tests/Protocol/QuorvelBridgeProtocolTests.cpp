/*
 * Pins the bridge protocol's replies down to their exact text, line breaks and key order. Requests
 * go in as text through HandleRequest, and the results are compared with expected replies built by
 * small string helpers. For the Contract's types, the text reply is also checked against its JSON
 * objects and against the message bytes a server sends, before and after changes that reused text
 * must not hide. The package tests write extracted packages to a temporary folder and validate
 * them through the same entry point.
 */
#include "QuorvelBridgeProtocol.h"

#include "QuorvelBridgeTestSupport.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelContract.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSupport.h"

#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
	// The pretty layout: CRLF between lines, no line break after the last.
	std::string Lines(std::initializer_list<const char*> Parts)
	{
		std::string Text;
		for (const char* Part : Parts)
		{
			// The separator goes in before a part, so none follows the last. A list that starts
			// with "," continues a line already begun, which is how the callers extend CommonKeys.
			if (!Text.empty())
			{
				Text += "\r\n";
			}
			Text += Part;
		}
		return Text;
	}

	// Message is inserted as it stands, so it must not hold a character that JSON would escape.
	std::string ErrorReply(int Code, const std::string& Message)
	{
		return "{\r\n\t\"ok\": false,\r\n\t\"protocolVersion\": 1,\r\n\t\"errorCode\": " + std::to_string(Code) + ",\r\n\t\"error\": \"" + Message
			+ "\"\r\n}";
	}

	// The common keys of a success for the fixture Contract, ending after gameVersion.
	std::string CommonKeys(const char* Method)
	{
		// The text stops without a comma, so a caller adds either more keys, starting with a
		// comma, or the closing brace. Both contractId and contractHash carry the Contract's
		// ContractId.
		return std::string("{\r\n\t\"ok\": true,\r\n\t\"protocolVersion\": 1,\r\n\t\"method\": \"") + Method
			+ "\",\r\n\t\"gameId\": \"sample-game\",\r\n\t\"apiVersion\": 3,\r\n\t\"contractId\": \"contract-7f\",\r\n\t\"contractHash\": "
			  "\"contract-7f\",\r\n\t\"engineVersion\": \"5.0.3\",\r\n\t\"cookProfile\": \"Win64-Shipping\",\r\n\t\"gameVersion\": \"2.4.1\"";
	}

	// Supplies a small Contract with known identity values. The settings are the class's default
	// object, shared by the whole process, so the game version is saved before each test and put
	// back after it.
	class QuorvelBridgeProtocolTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Settings = GetMutableDefault<UQuorvelSettings>();
			PreviousGameVersion = Settings->GameVersion;
			Settings->GameVersion = TEXT("2.4.1");
			Contract = NewObject<UQuorvelContract>();
			// A raw pointer member does not keep the object alive, so rooting protects it from
			// garbage collection until TearDown.
			Contract->AddToRoot();
			Contract->GameId = TEXT("sample-game");
			Contract->ContractId = TEXT("contract-7f");
			Contract->EngineVersion = TEXT("5.0.3");
			Contract->CookProfile = TEXT("Win64-Shipping");
			Contract->ApiVersion = 3;
		}

		void TearDown() override
		{
			Settings->GameVersion = PreviousGameVersion;
			Contract->RemoveFromRoot();
		}

		std::string Handle(const FString& Request) const { return Utf8(QuorvelBridgeProtocol::HandleRequest(Request, Contract)); }

		UQuorvelSettings* Settings = nullptr;
		FString PreviousGameVersion;
		UQuorvelContract* Contract = nullptr;
	};
}

// Covers the full type layout with one type and two members, a function and a property, whose
// flags are set differently so that a swapped key would show.
TEST_F(QuorvelBridgeProtocolTest, HelloPublishesRootsAndTypesInOrder)
{
	Contract->AllowedAssetRoots = {TEXT("/Game/Mods"), TEXT("/Game/Shared")};
	Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena")};
	// PublicAssetPackages has no key in the expected reply; the value is set so that publishing it
	// would break the comparison. The member's Reason below serves the same purpose.
	Contract->PublicAssetPackages = {TEXT("/Game/Never/Published")};
	FQuorvelTypeInfo Type;
	Type.StableId = TEXT("host::Door");
	Type.ClassPath = FSoftClassPath(TEXT("/Game/Blueprints/BP_Door.BP_Door_C"));
	Type.ParentClassPath = TEXT("/Script/Engine.Actor");
	Type.Ancestors = {TEXT("/Script/Engine.Actor")};
	Type.SourceModId = TEXT("");
	Type.bAbstract = true;
	Type.bAllowInstanceExposure = true;
	FQuorvelMemberInfo Open;
	Open.Name = TEXT("Open");
	Open.DeclaringClass = TEXT("/Game/Blueprints/BP_Door.BP_Door_C");
	Open.Signature = TEXT("()");
	Open.Kind = EQuorvelMemberKind::Function;
	Open.bCallable = true;
	Open.bOverridable = true;
	Open.Reason = TEXT("never published");
	// The copy keeps DeclaringClass and Reason from Open; the call, read, write and override flags
	// are then all reversed.
	FQuorvelMemberInfo Locked = Open;
	Locked.Name = TEXT("bLocked");
	Locked.Signature = TEXT("bool");
	Locked.Kind = EQuorvelMemberKind::Property;
	Locked.bCallable = false;
	Locked.bReadable = true;
	Locked.bWritable = true;
	Locked.bOverridable = false;
	Type.Members = {Open, Locked};
	Contract->Types.Add(Type);

	const std::string Expected = CommonKeys("hello")
		+ Lines({",",
			"\t\"allowedAssetRoots\": [",
			"\t\t\"/Game/Mods\",",
			"\t\t\"/Game/Shared\"",
			"\t],",
			"\t\"publicMaps\": [",
			"\t\t\"/Game/Maps/Arena\"",
			"\t],",
			"\t\"allowedScriptPackages\": [],",
			"\t\"types\": [",
			"\t\t{",
			"\t\t\t\"stableId\": \"host::Door\",",
			"\t\t\t\"classPath\": \"/Game/Blueprints/BP_Door.BP_Door_C\",",
			"\t\t\t\"parentClassPath\": \"/Script/Engine.Actor\",",
			"\t\t\t\"ancestors\": [",
			"\t\t\t\t\"/Script/Engine.Actor\"",
			"\t\t\t],",
			"\t\t\t\"sourceModId\": \"\",",
			"\t\t\t\"abstract\": true,",
			"\t\t\t\"inherit\": false,",
			"\t\t\t\"instantiate\": false,",
			"\t\t\t\"queryDerived\": false,",
			"\t\t\t\"publishDescendants\": false,",
			"\t\t\t\"exposeInstances\": true,",
			"\t\t\t\"members\": [",
			"\t\t\t\t{",
			"\t\t\t\t\t\"name\": \"Open\",",
			"\t\t\t\t\t\"declaringClass\": \"/Game/Blueprints/BP_Door.BP_Door_C\",",
			"\t\t\t\t\t\"signature\": \"()\",",
			"\t\t\t\t\t\"kind\": \"function\",",
			"\t\t\t\t\t\"call\": true,",
			"\t\t\t\t\t\"read\": false,",
			"\t\t\t\t\t\"write\": false,",
			"\t\t\t\t\t\"override\": true",
			"\t\t\t\t},",
			"\t\t\t\t{",
			"\t\t\t\t\t\"name\": \"bLocked\",",
			"\t\t\t\t\t\"declaringClass\": \"/Game/Blueprints/BP_Door.BP_Door_C\",",
			"\t\t\t\t\t\"signature\": \"bool\",",
			"\t\t\t\t\t\"kind\": \"property\",",
			"\t\t\t\t\t\"call\": false,",
			"\t\t\t\t\t\"read\": true,",
			"\t\t\t\t\t\"write\": true,",
			"\t\t\t\t\t\"override\": false",
			"\t\t\t\t}",
			"\t\t\t]",
			"\t\t}",
			"\t]",
			"}"});
	EXPECT_EQ(Handle(TEXT("{\"method\":\"hello\"}")), Expected);
	// get_contract answers the same keys, and the method comes back as it was written.
	std::string AsContract = Expected;
	// The 7 characters replaced are the five letters of hello and both quotes. The first match is
	// the method key's value, which stands ahead of the types.
	AsContract.replace(AsContract.find("\"hello\""), 7, "\"get_contract\"");
	// Version 1.9 passes as version 1, while the error table below has 0.99 and 2 refused.
	EXPECT_EQ(Handle(TEXT("{\"method\":\"get_contract\",\"protocolVersion\":1.9}")), AsContract);
	std::string Upper = Expected;
	// The method is matched without regard to case but echoed in the sender's spelling, so only
	// this one value differs from Expected.
	Upper.replace(Upper.find("\"hello\""), 7, "\"HeLLo\"");
	EXPECT_EQ(Handle(TEXT("{\"protocolVersion\":1,\"method\":\"HeLLo\"}")), Upper);
}

namespace
{
	// Uses the default writer, whose pretty layout is the one the replies have; a condensed writer
	// would make every comparison with a reply fail.
	std::string SerializeObject(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
		return Utf8(Text);
	}

	// The reply is exactly what serialising it as one JSON object gives, and each of its types
	// reads back as TypeToJson builds the Contract's type of the same position.
	void ExpectTypesOf(const FString& Reply, const UQuorvelContract& Contract, const std::string& Context)
	{
		TSharedPtr<FJsonObject> Parsed;
		// ASSERT returns from this helper alone, so the calling test goes on after a failure here.
		// It still protects the lines below from a null object.
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Reply), Parsed) && Parsed.IsValid()) << Context;
		// Parsing and writing again must give back the same text, which catches a wrong separator,
		// indent or escape in the reply even where it is still valid JSON.
		EXPECT_EQ(SerializeObject(Parsed), Utf8(Reply)) << Context;
		const TArray<TSharedPtr<FJsonValue>>& Types = Parsed->GetArrayField(TEXT("types"));
		// The counts must agree before the loop, which uses one index for both arrays.
		ASSERT_EQ(Types.Num(), Contract.Types.Num()) << Context;
		for (int32 Index = 0; Index < Types.Num(); ++Index)
		{
			EXPECT_EQ(SerializeObject(Types[Index]->AsObject()), SerializeObject(QuorvelBridgeProtocol::TypeToJson(Contract.Types[Index])))
				<< Context << ", type " << Index;
		}
	}

	// The reply to Request as text, checked against the message bytes that a server sends for it:
	// the bytes are made first or second as asked, so that either can find the types written.
	FString AnswerBothWays(const TCHAR* Request, const UQuorvelContract* Contract, bool bBytesFirst, const std::string& Context)
	{
		TSharedPtr<FJsonObject> Root;
		// The function returns a value, so ASSERT cannot be used in it; EXPECT records the failure
		// and the check below leaves with an empty text.
		EXPECT_TRUE(QuorvelBridgeProtocol::ParseRequest(Request, Root)) << Context;
		if (!Root.IsValid())
		{
			return FString();
		}
		TArray<uint8> Bytes;
		if (bBytesFirst)
		{
			Bytes = QuorvelBridgeProtocol::AnswerRequestMessage(*Root, Contract);
		}
		const FString Text = QuorvelBridgeProtocol::AnswerRequest(*Root, Contract);
		if (!bBytesFirst)
		{
			Bytes = QuorvelBridgeProtocol::AnswerRequestMessage(*Root, Contract);
		}
		// The length is passed explicitly because the message bytes have no terminating zero.
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()), Utf8(Text)) << Context;
		return Text;
	}

	// The baseline for the change table. The only flag set here is bCallable, so the table's row
	// for it clears the flag while the other flag rows set theirs. Kind keeps its default, which
	// must not be Property or the kind row would change nothing.
	FQuorvelTypeInfo DoorType()
	{
		FQuorvelTypeInfo Type;
		Type.StableId = TEXT("host::Door");
		Type.ClassPath = FSoftClassPath(TEXT("/Game/Blueprints/BP_Door.BP_Door_C"));
		Type.ParentClassPath = TEXT("/Script/Engine.Actor");
		Type.Ancestors = {TEXT("/Script/Engine.Actor")};
		FQuorvelMemberInfo Open;
		Open.Name = TEXT("Open");
		Open.DeclaringClass = TEXT("/Game/Blueprints/BP_Door.BP_Door_C");
		Open.Signature = TEXT("()");
		Open.bCallable = true;
		Type.Members = {Open};
		return Type;
	}
}

// The Contract's types are written straight into the reply: the text is exactly what serialising the
// reply as one JSON object gives, and each type reads back as TypeToJson builds it.
TEST_F(QuorvelBridgeProtocolTest, StreamedTypesEqualTheirJsonObjects)
{
	// Has neither ancestors nor members, so both arrays are written empty.
	FQuorvelTypeInfo Bare;
	Bare.StableId = TEXT("host::Bare");
	Bare.ClassPath = FSoftClassPath(TEXT("/Script/Game.Bare"));
	FQuorvelTypeInfo Escaped;
	// Mixes quotes, a backslash, a tab and two non-ASCII letters; SourceModId adds a control
	// character. Each must be escaped or encoded the same way by the direct writing and by the
	// JSON writer.
	Escaped.StableId = TEXT("host::\"Quoted\"\\\tTab\u00e9\u4e2d");
	Escaped.ParentClassPath = TEXT("/Script/Game.Bare");
	Escaped.Ancestors = {TEXT("/Script/Game.Bare"), TEXT("/Script/Engine.Actor")};
	Escaped.SourceModId = TEXT("mod.\x01");
	Escaped.bAllowInheritance = true;
	FQuorvelMemberInfo Member;
	Member.Name = TEXT("Fire");
	Member.Kind = EQuorvelMemberKind::Function;
	Member.Signature = TEXT("(Power:float)");
	Member.bWritable = true;
	Escaped.Members = {Member, Member};
	// The bare type stands first and last, so empty arrays are met both before and after a type
	// with content, and the repeated member tests the separator inside a filled array.
	Contract->Types = {Bare, Escaped, Bare};

	ExpectTypesOf(QuorvelBridgeProtocol::HandleRequest(TEXT("{\"method\":\"get_contract\"}"), Contract), *Contract, "three types");
	// Escapes, non-ASCII text and a lone surrogate (a U+FFFD in the message) give the same bytes
	// through the server's way.
	Contract->Types[1].SourceModId.AppendChar(TCHAR(0xD800));
	// The returned text is not needed: the helper itself compares the bytes with the encoded text.
	AnswerBothWays(TEXT("{\"method\":\"hello\"}"), Contract, true, "message bytes");
}

// The types' text is written once and reused while the Contract publishes the same types; a change
// to anything written, even a letter's case, is in the next reply, and so is another Contract.
TEST_F(QuorvelBridgeProtocolTest, TypesTextFollowsEveryPublishedChange)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FQuorvelTypeInfo&)> Change;
	};
	// Returns a reference, so an assignment through it edits the member inside the type and not a
	// copy.
	const auto First = [](FQuorvelTypeInfo& Type) -> FQuorvelMemberInfo& { return Type.Members[0]; };
	// Each row changes one published value, so a comparison that overlooks that value fails under
	// its name. A newly published field needs a row here. The rows that alter only letter case
	// matter because Unreal's FString equality ignores case and would take the old text for
	// current.
	const FCase Cases[] = {
		{"stable id case", [](FQuorvelTypeInfo& Type) { Type.StableId = TEXT("host::DOOR"); }},
		{"class path", [](FQuorvelTypeInfo& Type) { Type.ClassPath = FSoftClassPath(TEXT("/Game/Blueprints/BP_Gate.BP_Gate_C")); }},
		{"class sub-path", [](FQuorvelTypeInfo& Type) { Type.ClassPath = FSoftClassPath(Type.ClassPath.GetAssetPathName(), TEXT("Inner")); }},
		{"parent case", [](FQuorvelTypeInfo& Type) { Type.ParentClassPath = TEXT("/Script/Engine.ACTOR"); }},
		{"ancestor added", [](FQuorvelTypeInfo& Type) { Type.Ancestors.Add(TEXT("/Script/CoreUObject.Object")); }},
		{"ancestor case", [](FQuorvelTypeInfo& Type) { Type.Ancestors[0] = TEXT("/script/Engine.Actor"); }},
		{"source Mod", [](FQuorvelTypeInfo& Type) { Type.SourceModId = TEXT("mod.door"); }},
		{"abstract", [](FQuorvelTypeInfo& Type) { Type.bAbstract = true; }},
		{"inherit", [](FQuorvelTypeInfo& Type) { Type.bAllowInheritance = true; }},
		{"instantiate", [](FQuorvelTypeInfo& Type) { Type.bAllowInstantiation = true; }},
		{"query derived", [](FQuorvelTypeInfo& Type) { Type.bAllowDerivedQueries = true; }},
		{"publish descendants", [](FQuorvelTypeInfo& Type) { Type.bAllowModDescendants = true; }},
		{"expose instances", [](FQuorvelTypeInfo& Type) { Type.bAllowInstanceExposure = true; }},
		{"member added", [](FQuorvelTypeInfo& Type) { Type.Members.Add(Type.Members[0]); }},
		{"member name", [First](FQuorvelTypeInfo& Type) { First(Type).Name = TEXT("Close"); }},
		{"member declaring class case", [First](FQuorvelTypeInfo& Type) { First(Type).DeclaringClass = TEXT("/Game/Blueprints/BP_Door.BP_DOOR_C"); }},
		{"member signature", [First](FQuorvelTypeInfo& Type) { First(Type).Signature = TEXT("(bool bFast)"); }},
		{"member kind", [First](FQuorvelTypeInfo& Type) { First(Type).Kind = EQuorvelMemberKind::Property; }},
		{"member call", [First](FQuorvelTypeInfo& Type) { First(Type).bCallable = false; }},
		{"member read", [First](FQuorvelTypeInfo& Type) { First(Type).bReadable = true; }},
		{"member write", [First](FQuorvelTypeInfo& Type) { First(Type).bWritable = true; }},
		{"member override", [First](FQuorvelTypeInfo& Type) { First(Type).bOverridable = true; }},
	};
	// Alternates per row, not within a row: the first row makes the text before the bytes, the
	// second the bytes before the text, and so on. Both ways thus get to be the first to meet a
	// change.
	bool bBytesFirst = false;
	for (const FCase& Case : Cases)
	{
		// Starting from a new DoorType undoes the previous row's change, which the reply before
		// this row's change must also follow.
		Contract->Types = {DoorType()};
		const FString Before = AnswerBothWays(TEXT("{\"method\":\"get_contract\"}"), Contract, bBytesFirst, Case.Name);
		ExpectTypesOf(Before, *Contract, std::string(Case.Name) + ", before");
		// The edit is made in place: the Contract object and the number of types stay the same, so
		// neither its address nor the count is enough to tell that the text is out of date.
		Case.Change(Contract->Types[0]);
		const FString After = AnswerBothWays(TEXT("{\"method\":\"get_contract\"}"), Contract, bBytesFirst, Case.Name);
		// Compared as UTF-8 because an FString comparison would call "host::Door" and "host::DOOR"
		// equal, and the case rows would fail although the reply did change.
		EXPECT_NE(Utf8(After), Utf8(Before)) << Case.Name;
		ExpectTypesOf(After, *Contract, std::string(Case.Name) + ", after");
		bBytesFirst = !bBytesFirst;
	}

	// Another Contract with other types, then the first again: each reply has its own types.
	UQuorvelContract* Other = NewObject<UQuorvelContract>();
	Other->AddToRoot();
	// Two types here against one in the fixture's Contract, so a reply that reused the other
	// Contract's text would already differ in its count.
	Other->Types = {DoorType(), DoorType()};
	ExpectTypesOf(AnswerBothWays(TEXT("{\"method\":\"hello\"}"), Other, true, "another Contract"), *Other, "another Contract");
	// Contract still holds the type as the table's last row left it, with the member's override
	// flag set, and that is what the reply must show.
	ExpectTypesOf(AnswerBothWays(TEXT("{\"method\":\"hello\"}"), Contract, false, "the first again"), *Contract, "the first Contract again");
	Other->RemoveFromRoot();
}

TEST_F(QuorvelBridgeProtocolTest, MethodsWithoutContractDataAnswerTheirKeys)
{
	struct FCase
	{
		const char* Request;
		std::string Expected;
	};
	// The last row shows how validate_mod compares what a client names: gameId, contractHash and
	// cookProfile match in another case, an empty contractId counts as not given, and the unknown
	// key is ignored. The reply carries the Contract's own spelling, not the client's.
	const FCase Cases[] = {
		{R"({"method":"hello"})", CommonKeys("hello")
				+ ",\r\n\t\"allowedAssetRoots\": [],\r\n\t\"publicMaps\": [],\r\n\t\"allowedScriptPackages\": [],\r\n\t\"types\": []\r\n}"},
		{R"({"method":"get_capabilities"})", CommonKeys("get_capabilities")
				+ ",\r\n\t\"methods\": [\r\n\t\t\"hello\",\r\n\t\t\"get_contract\",\r\n\t\t\"get_capabilities\",\r\n\t\t\"validate_mod\",\r\n\t\t\"validate_package\"\r\n\t]\r\n}"},
		{R"({"method":"validate_mod"})", CommonKeys("validate_mod") + "\r\n}"},
		{R"({"method":"validate_mod","gameId":"SAMPLE-GAME","contractId":"","contractHash":"CONTRACT-7F","apiVersion":3,"engineVersion":"5.0.3","cookProfile":"win64-shipping","gameVersion":"2.4.1","other":1})",
			CommonKeys("validate_mod") + "\r\n}"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Handle(UTF8_TO_TCHAR(Case.Request)), Case.Expected) << Case.Request;
	}
}

// Some rows also fix the order of the checks. An unknown method without a Contract gets QV3203, so
// the Contract is looked for before the method is. A validate_package request with another gameId
// gets QV3204 although it has a packagePath, so identity comes before the package.
TEST_F(QuorvelBridgeProtocolTest, EveryErrorRowHasItsExactReply)
{
	struct FCase
	{
		const char* Request;
		bool bWithContract;
		std::string Expected;
	};
	const std::string Invalid = ErrorReply(3000, "QV3200: invalid bridge JSON request");
	const std::string Version = ErrorReply(3201, "QV3201: unsupported bridge protocol version");
	const std::string Missing = ErrorReply(3000, "QV3202: missing bridge method");
	const std::string Mismatch = ErrorReply(3204, "QV3204: SDK or Mod metadata does not match the packaged game's Contract");
	// The numbers probe conversions. 4294967297 is 2^32 + 1 and would become version 1 if cut to
	// 32 bits, and -1e300 fits no integer type. An apiVersion of 3.5 does not match 3, so it is
	// not truncated as a protocolVersion of 1.9 is. Text after the root object makes the whole
	// request invalid, and a method that is empty or not a string counts as missing.
	const FCase Cases[] = {
		{"", true, Invalid},
		{"[1,2]", true, Invalid},
		{"hello", true, Invalid},
		{R"({"method":"hello"} {})", true, Invalid},
		{R"({"method":"hello","protocolVersion":2})", true, Version},
		{R"({"method":"hello","protocolVersion":0.99})", true, Version},
		{R"({"method":"hello","protocolVersion":-1e300})", true, Version},
		{R"({"method":"hello","protocolVersion":4294967297})", true, Version},
		// A number past a double's range is read, as infinity, and is no version.
		{R"({"method":"hello","protocolVersion":1e400})", true, Version},
		{R"({"protocolVersion":1})", true, Missing},
		{R"({"method":""})", true, Missing},
		{R"({"method":"nope"})", false, ErrorReply(3000, "QV3203: game authority has no loaded Quorvel Contract")},
		{R"({"method":"hello"})", false, ErrorReply(3000, "QV3203: game authority has no loaded Quorvel Contract")},
		{R"({"method":"Get_Mods"})", true, ErrorReply(3000, "QV3205: unsupported bridge method 'Get_Mods'")},
		// A repeated key keeps its last value; members of nested containers stay in them.
		{R"({"method":"nope","x":{"method":"hello","y":[1,{"method":null}]},"method":"Get_Mods"})", true,
			ErrorReply(3000, "QV3205: unsupported bridge method 'Get_Mods'")},
		// So does a key repeated in another case, a container's or a single value's.
		{R"({"method":["hello"],"METHOD":"Get_Mods"})", true, ErrorReply(3000, "QV3205: unsupported bridge method 'Get_Mods'")},
		{R"({"method":"hello","Method":{"name":"hello"}})", true, Missing},
		{R"({"method":"validate_mod","gameId":"other-game"})", true, Mismatch},
		{R"({"method":"validate_mod","contractId":"contract-8"})", true, Mismatch},
		{R"({"method":"validate_mod","contractHash":"0000"})", true, Mismatch},
		{R"({"method":"validate_mod","apiVersion":2})", true, Mismatch},
		{R"({"method":"validate_mod","apiVersion":3.5})", true, Mismatch},
		{R"({"method":"validate_mod","engineVersion":"5.1.0"})", true, Mismatch},
		{R"({"method":"validate_mod","cookProfile":"Linux"})", true, Mismatch},
		{R"({"method":"validate_mod","gameVersion":"2.4.2"})", true, Mismatch},
		{R"({"method":"validate_package","gameId":"other-game","packagePath":"/tmp"})", true, Mismatch},
		{R"({"method":"validate_package"})", true, ErrorReply(3206, "QV3206: validate_package requires packagePath")},
		{R"({"method":"validate_package","packagePath":""})", true, ErrorReply(3206, "QV3206: validate_package requires packagePath")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(QuorvelBridgeProtocol::HandleRequest(UTF8_TO_TCHAR(Case.Request), Case.bWithContract ? Contract : nullptr)),
			Case.Expected)
			<< Case.Request;
	}
	// With the setting empty, any game version a client names differs.
	Settings->GameVersion.Reset();
	// An empty setting is not a wildcard: the version that matched in the earlier tests is now
	// refused.
	EXPECT_EQ(Handle(TEXT("{\"method\":\"validate_mod\",\"gameVersion\":\"2.4.1\"}")), Mismatch);
}

// A request is read only within its shape limits: containers nested 64 deep (the root counts) and
// 256 values in all (the root, the method and the elements of an ignored key here). One more is
// refused as an invalid request, whatever else the text holds.
TEST_F(QuorvelBridgeProtocolTest, RequestsPastTheDepthOrValueLimitAreInvalid)
{
	// The root object is level 1, so Depth - 1 arrays are nested inside it. Nested(64) holds 63
	// arrays and, with the root and the method, 65 values, far below 256, so these rows reach the
	// depth limit alone.
	const auto Nested = [](int32 Depth)
	{ return FString(TEXT("{\"method\":\"validate_mod\",\"x\":")) + FString::ChrN(Depth - 1, TEXT('[')) + FString::ChrN(Depth - 1, TEXT(']')) + TEXT("}"); };
	const auto Values = [](int32 Count)
	{
		// The root, the method, the array and Count - 3 elements.
		FString Text = TEXT("{\"method\":\"validate_mod\",\"x\":[0");
		// The text already stands for 4 values: root, method, array and its first element. For a
		// Count of 256 the loop adds 252 more, which makes 253 elements and 256 values in all. A
		// Count below 4 still gives 4.
		for (int32 Index = 4; Index < Count; ++Index)
		{
			Text += TEXT(",0");
		}
		return Text + TEXT("]}");
	};
	// An accepted request has the same reply as one without "x", since the ignored key leaves no
	// trace.
	const std::string Accepted = Handle(TEXT("{\"method\":\"validate_mod\"}"));
	const std::string Invalid = ErrorReply(3000, "QV3200: invalid bridge JSON request");
	struct FCase
	{
		const char* Name;
		FString Request;
		std::string Expected;
	};
	// The last two rows go far past the limits. The first has 1048576 arrays opened and none
	// closed. In the second the Replace turns each brace into an empty object and a comma, which
	// gives 100001 objects at level 3, so the value limit refuses it and not the depth.
	const FCase Cases[] = {
		{"63 levels", Nested(63), Accepted},
		{"64 levels", Nested(64), Accepted},
		{"65 levels", Nested(65), Invalid},
		{"255 values", Values(255), Accepted},
		{"256 values", Values(256), Accepted},
		{"257 values", Values(257), Invalid},
		{"a million unclosed arrays", FString::ChrN(1 << 20, TEXT('[')), Invalid},
		{"many empty objects", TEXT("{\"method\":\"hello\",\"x\":[") + FString::ChrN(100000, TEXT('{')).Replace(TEXT("{"), TEXT("{},")) + TEXT("{}]}"), Invalid},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Handle(Case.Request), Case.Expected) << Case.Name;
	}
}

TEST(QuorvelBridgeProtocol, MessagesEndAtTheFirstZeroAndDecodeInvalidUtf8AsReplacement)
{
	struct FCase
	{
		std::string Bytes;
		FString Expected;
	};
	// Lengths are given where a zero byte is part of the input: 7 bytes of JSON, the zero and
	// "tail" make 12. A single invalid byte becomes one replacement character and its neighbours
	// survive, while the three bytes E2 82 AC join into one character.
	const FCase Cases[] = {
		{std::string("{\"a\":1}\0tail", 12), TEXT("{\"a\":1}")},
		{std::string("\0", 1), TEXT("")},
		{"", TEXT("")},
		{"h\xFFi", FString(TEXT("h")) + TCHAR(0xFFFD) + TEXT("i")},
		{"\xE2\x82\xAC", FString(1, u"\u20AC")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelBridgeProtocol::DecodeMessage(reinterpret_cast<const uint8*>(Case.Bytes.data()), static_cast<int64>(Case.Bytes.size())), Case.Expected)
			<< Case.Bytes;
	}
	const TArray<uint8> Encoded = QuorvelBridgeProtocol::EncodeMessage(FString(1, u"\u20AC"));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Encoded.GetData()), Encoded.Num()), "\xE2\x82\xAC") << "no byte-order mark, no zero";
}

namespace
{
	// Extracted packages of the Mods-folder fixture, whose Contract every fixture Mod fits.
	class QuorvelBridgeValidatePackage : public ::testing::Test
	{
	protected:
		// Folder is put into the JSON unescaped, so it must not contain a backslash or a quote; a
		// backslash would start an escape sequence and change the path or spoil the request.
		std::string Validate(const FString& Folder) const
		{
			return Utf8(QuorvelBridgeProtocol::HandleRequest(
				FString::Printf(TEXT("{\"method\":\"validate_package\",\"packagePath\":\"%s\"}"), *Folder), Project.Contract()));
		}

		// Name becomes the folder under Temp, so packages written by the same test need different
		// names to stay apart.
		FString Extract(const FQuorvelCachePackage& Package, const TCHAR* Name) const
		{
			const FString Folder = Temp / Name;
			QuorvelBridgeTest::WriteExtractedPackage(Package, Folder);
			return Folder;
		}

		FQuorvelModFolderFixture Project;
		FScopedTempDir Temp;
		FQuorvelFixtureMod Mod{7, "Bridge Mod"};
	};

	// Returns the rest of the key's line as raw text: quotes stay, and so does the comma unless
	// the key is the last. In the line "ok": true, the marker is 6 characters long and the result
	// is "true,". An absent key gives an empty string.
	std::string Field(const std::string& Reply, const char* Key)
	{
		const std::string Marker = std::string("\"") + Key + "\": ";
		const size_t At = Reply.find(Marker);
		return At == std::string::npos ? std::string() : Reply.substr(At + Marker.size(), Reply.find("\r\n", At) - At - Marker.size());
	}
}

TEST_F(QuorvelBridgeValidatePackage, SignedPackagePassesWithItsKeys)
{
	const FString Folder = Extract(Project.Package(Mod), TEXT("signed"));
	const std::string Reply = Validate(Folder);
	// The strings behind the c_str() pointers are temporaries that live until the end of this
	// whole statement. Lines copies them before that, so its result may be kept but the pointers
	// may not.
	const std::string Tail = Lines({",",
		("\t\"packagePath\": \"" + ToUtf8(Folder) + "\",").c_str(),
		("\t\"packageId\": \"" + Mod.Id() + "\",").c_str(),
		"\t\"packageVersion\": \"1.0.0\",",
		("\t\"packagePlugin\": \"" + Mod.Namespace() + "\",").c_str(),
		("\t\"packageEntryClass\": \"/" + Mod.Namespace() + "/Blueprints/BP_ModEntry.BP_ModEntry_C\",").c_str(),
		"\t\"packageTypeCount\": 3,", // the fixture Mod's entry, Mod actor and data classes
		"\t\"packageVerified\": true",
		"}"});
	// Without this check a shorter reply would make the subtraction below wrap round, and substr
	// would throw instead of reporting the reply.
	ASSERT_GE(Reply.size(), Tail.size()) << Reply;
	// Only the end is compared: the keys before it come from the fixture project's Contract, not
	// from the values CommonKeys holds.
	EXPECT_EQ(Reply.substr(Reply.size() - Tail.size()), Tail) << Reply;
	EXPECT_EQ(Field(Reply, "ok"), "true,");

	// Translations of the Mod's own texts read and validate with the package.
	FQuorvelCachePackage Translated = Project.Package(Mod);
	// The catalogue's namespace starts with the Mod's own, which makes the text one that the Mod
	// may translate; the next test has the same shape refused for the namespace "Game".
	Translated.SetTranslation("Translations/fr.json", R"({"formatVersion":1,"culture":"fr","entries":[{"namespace":")" + Mod.Namespace()
		+ R"(:Menu","key":"Title","source":"Welcome","translation":"Bienvenue"}]})");
	// The patch entry must name the same culture and path as the catalogue above, since a
	// differing culture is an error of its own.
	Translated.Runtime.Set("localizationPatches", R"([{"culture":"fr","payloadPath":"Translations/fr.json"}])");
	EXPECT_EQ(Field(Validate(Extract(Translated, TEXT("translated"))), "ok"), "true,");
}

// Each failure found while checking a package is reported under the one code 3207; the text tells
// which check failed.
TEST_F(QuorvelBridgeValidatePackage, FailedChecksAnswerTheRuntimeText)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelCachePackage&)> Edit;
		std::string Expected;
	};
	// Each row edits a package that would otherwise pass. Set takes JSON text, which is why the
	// game id carries its own quotes. An exclusive or with a value other than zero is certain to
	// change the byte, so the payload no longer has its recorded hash.
	const FCase Cases[] = {
		{"tampered payload", [](FQuorvelCachePackage& Package) { Package.RuntimePayloads["content.pak"].back() ^= 0x5A; },
			"QV1104: payload SHA-256 mismatch: content.pak"},
		{"unsigned", [](FQuorvelCachePackage& Package) { Package.bSigned = false; }, "QV4105: unsigned Mod disabled by the game developer"},
		{"other game", [](FQuorvelCachePackage& Package) { Package.Runtime.Set("gameId", "\"other-game\""); },
			"QV1101: game/engine/cook profile mismatch"},
		{"translation of another culture", [](FQuorvelCachePackage& Package)
			{
				// The catalogue says "de" while the patch entry for it says "fr".
				Package.SetTranslation("Translations/fr.json", R"({"formatVersion":1,"culture":"de","entries":[]})");
				Package.Runtime.Set("localizationPatches", R"([{"culture":"fr","payloadPath":"Translations/fr.json"}])");
			},
			"QV2503: invalid translation catalog format/culture/count"},
		{"translation of a private text", [](FQuorvelCachePackage& Package)
			{
				// The entry names a text outside the Mod's namespace. The reply identifies it as
				// namespace, two colons and key: Game::Private.
				Package.SetTranslation("Translations/fr.json",
					R"({"formatVersion":1,"culture":"fr","entries":[{"namespace":"Game","key":"Private","source":"Hidden","translation":"Cache"}]})");
				Package.Runtime.Set("localizationPatches", R"([{"culture":"fr","payloadPath":"Translations/fr.json"}])");
			},
			"QV2502: private, duplicate or changed text identity/source: Game::Private"},
	};
	for (const FCase& Case : Cases)
	{
		// A new package for each row keeps one row's edit out of the next.
		FQuorvelCachePackage Package = Project.Package(Mod);
		Case.Edit(Package);
		// The row's name is also its folder's name, so it must be unique in the table and valid as
		// a directory name.
		EXPECT_EQ(Validate(Extract(Package, UTF8_TO_TCHAR(Case.Name))), ErrorReply(3207, Case.Expected)) << Case.Name;
	}
	// A plain file and a path that does not exist get the same reply, so a client cannot tell them
	// apart by it. A missing or empty packagePath is a different error, 3206.
	const std::string NotFolder = ErrorReply(3207, "QV3210: validate_package requires an extracted package directory");
	const FString File = Temp / TEXT("file.txt");
	WriteBytes(File, {'x'});
	EXPECT_EQ(Validate(File), NotFolder);
	EXPECT_EQ(Validate(Temp / TEXT("missing")), NotFolder);
}
