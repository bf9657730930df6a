#pragma once

// The Windows quoting of one command-line argument, shared by the editor module (its tool command
// lines) and the Windows programs (the launcher and the process owner). Plain C++ on purpose: it
// includes nothing of the engine, so programs that do not link the engine use the same rule.
//
// The result splits back, by the Windows start-up rules, into exactly the text: it is wrapped in
// double quotes, a double quote inside gets a backslash, and the backslashes that stand before a
// double quote or before the closing quote are doubled; other backslashes stay as they are. Every
// argument is quoted, the empty one too.
namespace QuorvelArgumentQuoting
{
	// Append(Character, Count) appends Count copies of Character to the caller's string.
	template <typename CharType, typename AppendType>
	void AppendQuoted(const CharType* Text, unsigned long long Length, AppendType&& Append)
	{
		const CharType Quote = static_cast<CharType>('"');
		const CharType Backslash = static_cast<CharType>('\\');
		Append(Quote, 1);
		unsigned long long Pending = 0;
		for (unsigned long long Index = 0; Index < Length; ++Index)
		{
			const CharType Character = Text[Index];
			if (Character == Backslash)
			{
				++Pending;
				continue;
			}
			Append(Backslash, Character == Quote ? 2 * Pending + 1 : Pending);
			Append(Character, 1);
			Pending = 0;
		}
		// Doubled so that the closing quote still closes the argument.
		Append(Backslash, 2 * Pending);
		Append(Quote, 1);
	}
}
