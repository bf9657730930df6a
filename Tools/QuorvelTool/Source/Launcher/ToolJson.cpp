/*
 * Parses JSON text into a tree of FToolJson values and writes such a tree back as compact text.
 * Parse runs a recursive-descent reader whose methods share one cursor, each starting where the
 * last one stopped, and then checks that nothing but white space is left. Scalars keep their
 * content in Text, arrays use Items and objects use Members, and Kind decides which of them Write
 * looks at. The small builder functions fill the same fields, so built and parsed values are
 * written alike.
 */
#include "ToolJson.h"

#include "ToolOutput.h"

#include <cstdint>

namespace
{
	constexpr int MaxDepth = 64;

	// Holds a reference to the text, which must outlive the reader. A method that returns false
	// may leave the cursor and its output halfway, so the whole parse has to be given up then;
	// Literal alone leaves the cursor alone on a mismatch.
	struct FReader
	{
		const std::string& Text;
		size_t Index = 0;

		void SkipSpace()
		{
			while (Index < Text.size() && (Text[Index] == ' ' || Text[Index] == '\t' || Text[Index] == '\r' || Text[Index] == '\n'))
			{
				++Index;
			}
		}

		// Moves the cursor only on a match, so the caller can try one word after another at the
		// same place.
		bool Literal(const char* Word)
		{
			const std::string Expected(Word);
			if (Text.compare(Index, Expected.size(), Expected) != 0)
			{
				return false;
			}
			Index += Expected.size();
			return true;
		}

		// Writes one code point in one to four bytes, six bits in each following byte. 0x20AC
		// takes the three-byte branch and becomes E2 82 AC.
		static void AppendUtf8(std::string& Out, uint32_t Code)
		{
			if (Code < 0x80)
			{
				Out += static_cast<char>(Code);
			}
			else if (Code < 0x800)
			{
				Out += static_cast<char>(0xC0 | (Code >> 6));
				Out += static_cast<char>(0x80 | (Code & 0x3F));
			}
			else if (Code < 0x10000)
			{
				Out += static_cast<char>(0xE0 | (Code >> 12));
				Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
				Out += static_cast<char>(0x80 | (Code & 0x3F));
			}
			else
			{
				Out += static_cast<char>(0xF0 | (Code >> 18));
				Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
				Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
				Out += static_cast<char>(0x80 | (Code & 0x3F));
			}
		}

		bool Hex4(uint32_t& Out)
		{
			if (Index + 4 > Text.size())
			{
				return false;
			}
			Out = 0;
			for (int Count = 0; Count < 4; ++Count)
			{
				const char Char = Text[Index++];
				Out <<= 4;
				if (Char >= '0' && Char <= '9') Out |= static_cast<uint32_t>(Char - '0');
				else if (Char >= 'a' && Char <= 'f') Out |= static_cast<uint32_t>(Char - 'a' + 10);
				else if (Char >= 'A' && Char <= 'F') Out |= static_cast<uint32_t>(Char - 'A' + 10);
				else return false;
			}
			return true;
		}

		// Appends the decoded text to Out, so Out must come in empty. Reaching the end of the text
		// without a closing quote is a failure.
		bool String(std::string& Out)
		{
			if (Index >= Text.size() || Text[Index] != '"')
			{
				return false;
			}
			++Index;
			while (Index < Text.size())
			{
				const char Char = Text[Index++];
				if (Char == '"')
				{
					return true;
				}
				// Without the unsigned cast, UTF-8 bytes from 0x80 up would count as negative
				// where char is signed and be refused as control characters.
				if (static_cast<unsigned char>(Char) < 0x20)
				{
					return false;
				}
				if (Char != '\\')
				{
					Out += Char;
					continue;
				}
				if (Index >= Text.size())
				{
					return false;
				}
				const char Escape = Text[Index++];
				switch (Escape)
				{
				case '"': Out += '"'; break;
				case '\\': Out += '\\'; break;
				case '/': Out += '/'; break;
				case 'b': Out += '\b'; break;
				case 'f': Out += '\f'; break;
				case 'n': Out += '\n'; break;
				case 'r': Out += '\r'; break;
				case 't': Out += '\t'; break;
				case 'u':
				{
					uint32_t Code = 0;
					if (!Hex4(Code))
					{
						return false;
					}
					// A high surrogate must be followed at once by an escaped low one. D83D and
					// DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate on its
					// own is refused below.
					if (Code >= 0xD800 && Code < 0xDC00)
					{
						uint32_t Low = 0;
						if (!Literal("\\u") || !Hex4(Low) || Low < 0xDC00 || Low >= 0xE000)
						{
							return false;
						}
						Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
					}
					else if (Code >= 0xDC00 && Code < 0xE000)
					{
						return false;
					}
					AppendUtf8(Out, Code);
					break;
				}
				default: return false;
				}
			}
			return false;
		}

		bool Value(FToolJson& Out, int Depth)
		{
			// Bounds the recursion, so deeply nested input fails instead of using up the stack.
			// The outermost value has depth 0, so a value inside 64 containers still parses and
			// one inside 65 does not.
			if (Depth > MaxDepth)
			{
				return false;
			}
			SkipSpace();
			if (Index >= Text.size())
			{
				return false;
			}
			const char Char = Text[Index];
			if (Char == '"')
			{
				Out.Kind = FToolJson::EKind::String;
				return String(Out.Text);
			}
			if (Char == '{' || Char == '[')
			{
				const bool bObject = Char == '{';
				Out.Kind = bObject ? FToolJson::EKind::Object : FToolJson::EKind::Array;
				++Index;
				SkipSpace();
				// Only a container that is empty from the start may close here. After a comma the
				// loop demands another item, so "[1,]" is refused.
				if (Index < Text.size() && Text[Index] == (bObject ? '}' : ']'))
				{
					++Index;
					return true;
				}
				for (;;)
				{
					FToolJson Item;
					if (bObject)
					{
						std::string Key;
						SkipSpace();
						if (!String(Key))
						{
							return false;
						}
						SkipSpace();
						if (Index >= Text.size() || Text[Index++] != ':' || !Value(Item, Depth + 1))
						{
							return false;
						}
						// Repeated keys are all kept in their order; Get finds the first and Write
						// puts out every one.
						Out.Members.emplace_back(std::move(Key), std::move(Item));
					}
					else
					{
						if (!Value(Item, Depth + 1))
						{
							return false;
						}
						Out.Items.push_back(std::move(Item));
					}
					SkipSpace();
					if (Index >= Text.size())
					{
						return false;
					}
					const char Next = Text[Index++];
					if (Next == (bObject ? '}' : ']'))
					{
						return true;
					}
					if (Next != ',')
					{
						return false;
					}
				}
			}
			for (const char* Word : {"true", "false"})
			{
				if (Literal(Word))
				{
					Out.Kind = FToolJson::EKind::Bool;
					Out.Text = Word;
					return true;
				}
			}
			if (Literal("null"))
			{
				Out.Kind = FToolJson::EKind::Null;
				return true;
			}
			const size_t Start = Index;
			while (Index < Text.size() && (std::string("+-.eE").find(Text[Index]) != std::string::npos || (Text[Index] >= '0' && Text[Index] <= '9')))
			{
				++Index;
			}
			if (Index == Start)
			{
				return false;
			}
			Out.Kind = FToolJson::EKind::Number;
			// The number is never converted, so "1.50" or a very long integer is written back
			// digit for digit.
			Out.Text = Text.substr(Start, Index - Start);
			return true;
		}
	};
}

FToolJson::FToolJson() noexcept = default;

FToolJson::FToolJson(EKind InKind, std::string InText) noexcept
	: Kind(InKind)
	, Text(std::move(InText))
{
}

// Works on a value of any kind: one without members gives the shared null, so lookups can be
// chained without checks between them. A found reference points into this object and lasts only as
// long as its member list is unchanged.
const FToolJson& FToolJson::Get(const std::string& Key) const
{
	static const FToolJson Missing;
	for (const auto& [Name, Value] : Members)
	{
		if (Name == Key)
		{
			return Value;
		}
	}
	return Missing;
}

namespace QuorvelToolJson
{
	bool Parse(const std::string& Text, FToolJson& Out)
	{
		Out = FToolJson();
		FReader Reader{Text};
		if (!Reader.Value(Out, 0))
		{
			// Clears the half-built tree, so a failed parse always leaves a null value.
			Out = FToolJson();
			return false;
		}
		Reader.SkipSpace();
		if (Reader.Index != Text.size())
		{
			Out = FToolJson();
			return false;
		}
		return true;
	}

	// Recurses through the tree without adding white space and keeps the order of items and
	// members. An array read from "[1.50, true]" comes out as "[1.50,true]".
	std::string Write(const FToolJson& Value)
	{
		switch (Value.Kind)
		{
		case FToolJson::EKind::Null: return "null";
		case FToolJson::EKind::Bool:
		case FToolJson::EKind::Number: return Value.Text;
		case FToolJson::EKind::String: return QuorvelToolOutput::JsonQuote(Value.Text);
		case FToolJson::EKind::Array:
		{
			std::string Text = "[";
			for (size_t Index = 0; Index < Value.Items.size(); ++Index)
			{
				Text += (Index == 0 ? "" : ",") + Write(Value.Items[Index]);
			}
			return Text + "]";
		}
		case FToolJson::EKind::Object:
		{
			std::string Text = "{";
			for (size_t Index = 0; Index < Value.Members.size(); ++Index)
			{
				Text += (Index == 0 ? "" : ",") + QuorvelToolOutput::JsonQuote(Value.Members[Index].first) + ":" + Write(Value.Members[Index].second);
			}
			return Text + "}";
		}
		}
		return "null";
	}

	FToolJson String(const std::string& Text)
	{
		FToolJson Value;
		Value.Kind = FToolJson::EKind::String;
		Value.Text = Text;
		return Value;
	}

	FToolJson Bool(bool bValue)
	{
		FToolJson Value;
		Value.Kind = FToolJson::EKind::Bool;
		// The word itself is stored because IsTrue compares it and Write puts it out unchanged.
		Value.Text = bValue ? "true" : "false";
		return Value;
	}

	FToolJson Object(std::vector<std::pair<std::string, FToolJson>> Members)
	{
		FToolJson Value;
		Value.Kind = FToolJson::EKind::Object;
		Value.Members = std::move(Members);
		return Value;
	}

	FToolJson Array(std::vector<FToolJson> Items)
	{
		FToolJson Value;
		Value.Kind = FToolJson::EKind::Array;
		Value.Items = std::move(Items);
		return Value;
	}
}
