// Reads one generated 1 MiB JSON document through the token reader and the deserialiser, and the
// same bytes through RapidJSON (SAX and DOM, both with correctly rounded numbers as ours are), so
// the figures of one run can be compared directly.

#include "Dom/JsonObject.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "Containers/StringConv.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
	// Compared with Text.Len(), a count of characters, so the UTF-8 copy can be a little larger or
	// smaller; SetBytes uses that copy's real size.
	constexpr int32 TargetBytes = 1 << 20;

	// A manifest-like document: an array of records with strings (some escaped, some non-ASCII),
	// integers, fractions, Booleans, nulls and small nested containers, written pretty.
	FString MakeDocument()
	{
		// The writer appends to Text as it goes, which is why the loop below can use Text.Len() as
		// its measure of progress.
		FString Text;
		const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text);
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("formatVersion"), 2);
		Writer->WriteArrayStart(TEXT("records"));
		uint32 Seed = 12345;
		// A linear congruential generator on uint32, wrapping modulo 2^32. The fixed seed gives
		// each run the same document. The low 8 bits are dropped because they repeat with short
		// periods, which leaves values of 24 bits, 0 to 16,777,215.
		auto Next = [&Seed]() { Seed = Seed * 1664525u + 1013904223u; return Seed >> 8; };
		// Stops 600 characters short of the target, at 1,047,976, so that the last record begun
		// and the closing brackets end near it.
		for (int32 Index = 0; Text.Len() < TargetBytes - 600; ++Index)
		{
			Writer->WriteObjectStart();
			// Next() has 24 bits, so the first two of the eight hex digits are always 00.
			Writer->WriteValue(TEXT("id"), FString::Printf(TEXT("Mod_%08X"), Next()));
			// The quotes and the tab need escaping, as does the backslash in the path below; the
			// two Chinese characters take three bytes each in UTF-8.
			Writer->WriteValue(TEXT("name"), FString::Printf(TEXT("Record %d \u4e2d\u6587 \"quoted\"\tend"), Index));
			Writer->WriteValue(TEXT("path"), FString::Printf(TEXT("/Game/Mods/M%d/Content\\Maps/Host.umap"), Index));
			Writer->WriteValue(TEXT("count"), static_cast<int32>(Next() % 100000));
			// Dividing by 997 gives mostly long fractions, up to about 16,827.698, so that number
			// parsing has real digits to round.
			Writer->WriteValue(TEXT("weight"), static_cast<double>(Next()) / 997.0);
			Writer->WriteValue(TEXT("enabled"), (Next() & 1) != 0);
			Writer->WriteNull(TEXT("parent"));
			Writer->WriteArrayStart(TEXT("tags"));
			Writer->WriteValue(TEXT("alpha"));
			Writer->WriteValue(TEXT("beta"));
			Writer->WriteValue(static_cast<double>(Index) * 0.1);
			Writer->WriteArrayEnd();
			Writer->WriteObjectStart(TEXT("version"));
			Writer->WriteValue(TEXT("major"), 5);
			Writer->WriteValue(TEXT("minor"), 0);
			Writer->WriteObjectEnd();
			Writer->WriteObjectEnd();
		}
		Writer->WriteArrayEnd();
		Writer->WriteObjectEnd();
		// Nothing measured on a broken document would mean anything, so a failed close ends the
		// process.
		if (!Writer->Close())
		{
			std::fprintf(stderr, "could not write the benchmark document\n");
			std::abort();
		}
		return Text;
	}

	const FString& Document()
	{
		// Built on the first call and then shared, so that all benchmarks read the same text.
		static const FString Text = MakeDocument();
		return Text;
	}

	const std::string& DocumentUtf8()
	{
		static const std::string Bytes = []()
		{
			// The converter owns the buffer and dies with this lambda, so the bytes are copied
			// into the string. The length is passed explicitly and does not depend on a
			// terminator.
			const FTCHARToUTF8 Converted(*Document(), Document().Len());
			return std::string(Converted.Get(), static_cast<size_t>(Converted.Length()));
		}();
		return Bytes;
	}

	void SetBytes(benchmark::State& State)
	{
		// Counts UTF-8 bytes even for the benchmarks that read the FString, so that the rates
		// share one unit. It is called after the loop, when iterations() is final.
		State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(DocumentUtf8().size()));
	}

	// Touches every token the way a consumer would: keys, strings, numbers.
	template <typename ReaderRef>
	int64 ConsumeTokens(ReaderRef& Reader)
	{
		// A checksum more than a count: each token adds one, plus the lengths or the number it
		// carries, so that the values have to be read. The member "count": 37 adds 5 for its key,
		// 37 for its value and 1, which makes 43.
		int64 Tokens = 0;
		EJsonNotation Notation;
		while (Reader->ReadNext(Notation))
		{
			// An error arrives as a notation while ReadNext still returns true, so it has to be
			// tested inside the loop.
			if (Notation == EJsonNotation::Error)
			{
				std::fprintf(stderr, "token reader error\n");
				std::abort();
			}
			Tokens += Reader->GetIdentifier().Len();
			if (Notation == EJsonNotation::String)
			{
				Tokens += Reader->GetValueAsString().Len();
			}
			else if (Notation == EJsonNotation::Number)
			{
				Tokens += static_cast<int64>(Reader->GetValueAsNumber());
			}
			++Tokens;
		}
		return Tokens;
	}

	void TokenReaderFromString(benchmark::State& State)
	{
		// Fetched before the loop, so that generating the document on the first call is not timed.
		const FString& Text = Document();
		for (auto _ : State)
		{
			// A reader is used up by one pass, so each iteration makes its own and the figure
			// includes that. It is a named variable because ConsumeTokens takes a non-const
			// reference.
			TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
			benchmark::DoNotOptimize(ConsumeTokens(Reader));
		}
		SetBytes(State);
	}
	BENCHMARK(TokenReaderFromString)->Unit(benchmark::kMillisecond);

	void TokenReaderFromUtf8(benchmark::State& State)
	{
		const std::string& Bytes = DocumentUtf8();
		for (auto _ : State)
		{
			TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes.data()), static_cast<int32>(Bytes.size()));
			benchmark::DoNotOptimize(ConsumeTokens(Reader));
		}
		SetBytes(State);
	}
	BENCHMARK(TokenReaderFromUtf8)->Unit(benchmark::kMillisecond);

	void DeserializeFromString(benchmark::State& State)
	{
		const FString& Text = Document();
		for (auto _ : State)
		{
			// Declared inside the loop, so the tree is also released within the timed iteration;
			// DeserializeBuildOnly and DeserializeReleaseOnly separate the two costs.
			TSharedPtr<FJsonObject> Object;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object))
			{
				// SkipWithError only marks the run as failed; the break is what leaves the loop.
				State.SkipWithError("deserialise failed");
				break;
			}
			benchmark::DoNotOptimize(Object.Get());
		}
		SetBytes(State);
	}
	BENCHMARK(DeserializeFromString)->Unit(benchmark::kMillisecond);

	void DeserializeFromUtf8(benchmark::State& State)
	{
		const std::string& Bytes = DocumentUtf8();
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Object;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes.data()), static_cast<int32>(Bytes.size())), Object))
			{
				State.SkipWithError("deserialise failed");
				break;
			}
			benchmark::DoNotOptimize(Object.Get());
		}
		SetBytes(State);
	}
	BENCHMARK(DeserializeFromUtf8)->Unit(benchmark::kMillisecond);


	// The deserialiser's two halves apart: building the tree (its release untimed) and releasing it
	// (its building untimed).
	TSharedPtr<FJsonObject> DeserializeUtf8OrAbort()
	{
		const std::string& Bytes = DocumentUtf8();
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes.data()), static_cast<int32>(Bytes.size())), Object))
		{
			std::fprintf(stderr, "deserialise failed\n");
			std::abort();
		}
		return Object;
	}

	void DeserializeBuildOnly(benchmark::State& State)
	{
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Object = DeserializeUtf8OrAbort();
			// The release has to happen explicitly while the clock is stopped. Left to the end of
			// the scope, it would run after ResumeTiming and be counted.
			State.PauseTiming();
			Object.Reset();
			State.ResumeTiming();
		}
		SetBytes(State);
	}
	BENCHMARK(DeserializeBuildOnly)->Unit(benchmark::kMillisecond);

	void DeserializeReleaseOnly(benchmark::State& State)
	{
		for (auto _ : State)
		{
			// An iteration begins with the clock running, so it is stopped before the tree is
			// built and started again just for the Reset.
			State.PauseTiming();
			TSharedPtr<FJsonObject> Object = DeserializeUtf8OrAbort();
			State.ResumeTiming();
			Object.Reset();
		}
		SetBytes(State);
	}
	BENCHMARK(DeserializeReleaseOnly)->Unit(benchmark::kMillisecond);

	// A SAX handler that does the same work as ConsumeTokens.
	struct FCountingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FCountingHandler>
	{
		int64 Tokens = 0;
		// The base handler sends the events not overridden here to Default: nulls, Booleans and
		// the starts and ends of containers. Returning false from a handler would stop the parse.
		bool Default() { ++Tokens; return true; }
		bool Double(double Value) { Tokens += static_cast<int64>(Value) + 1; return true; }
		bool Int(int Value) { Tokens += Value + 1; return true; }
		bool Uint(unsigned Value) { Tokens += Value + 1; return true; }
		bool Int64(int64_t Value) { Tokens += Value + 1; return true; }
		bool Uint64(uint64_t Value) { Tokens += static_cast<int64>(Value) + 1; return true; }
		bool String(const char*, rapidjson::SizeType Length, bool) { Tokens += Length + 1; return true; }
		// Adds no one for itself, because the value that follows adds it, as one token in
		// ConsumeTokens covers both key and value. "count": 37 gives 5 here and 38 in Uint, again
		// 43.
		bool Key(const char*, rapidjson::SizeType Length, bool) { Tokens += Length; return true; }
	};

	void RapidJsonSax(benchmark::State& State)
	{
		const std::string& Bytes = DocumentUtf8();
		for (auto _ : State)
		{
			rapidjson::Reader Reader;
			// StringStream has no length and reads up to the terminating null, which c_str()
			// guarantees.
			rapidjson::StringStream Stream(Bytes.c_str());
			FCountingHandler Handler;
			if (Reader.Parse<rapidjson::kParseFullPrecisionFlag>(Stream, Handler).IsError())
			{
				State.SkipWithError("rapidjson failed");
				break;
			}
			benchmark::DoNotOptimize(Handler.Tokens);
		}
		SetBytes(State);
	}
	BENCHMARK(RapidJsonSax)->Unit(benchmark::kMillisecond);

	void RapidJsonDom(benchmark::State& State)
	{
		const std::string& Bytes = DocumentUtf8();
		for (auto _ : State)
		{
			// The document owns its allocator and is destroyed in each iteration, so building and
			// release are both timed, as in DeserializeFromUtf8.
			rapidjson::Document Document;
			Document.Parse<rapidjson::kParseFullPrecisionFlag>(Bytes.c_str(), Bytes.size());
			if (Document.HasParseError())
			{
				State.SkipWithError("rapidjson failed");
				break;
			}
			// MemberCount needs an object at the root, which MakeDocument writes; it has two
			// members, formatVersion and records.
			benchmark::DoNotOptimize(Document.MemberCount());
		}
		SetBytes(State);
	}
	BENCHMARK(RapidJsonDom)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
