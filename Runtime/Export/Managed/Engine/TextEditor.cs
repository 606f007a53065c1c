using System;

namespace QuarnEngine
{
    // The editing state of the text field that has the keyboard: the text, the cursor and
    // the other end of the selection (equal without a selection), in UTF-16 units; a
    // surrogate pair moves and deletes as one character.
    public class TextEditor
    {
        public string text = "";
        public int pos;
        public int selectPos;
        public Rect position;
        public GUIStyle style = GUIStyle.none;
        public bool multiline;
        public int controlID;
        internal int maxLength = -1;
        internal char mask;

        public bool hasSelection
        {
            get { return pos != selectPos; }
        }

        public string SelectedText
        {
            get
            {
                int start = Math.Min(pos, selectPos), end = Math.Max(pos, selectPos);
                return text.Substring(start, end - start);
            }
        }

        internal void ClampIndices()
        {
            pos = Math.Max(0, Math.Min(pos, text.Length));
            selectPos = Math.Max(0, Math.Min(selectPos, text.Length));
        }

        int Previous(int index)
        {
            if (index <= 0)
                return 0;
            if (index >= 2 && char.IsLowSurrogate(text[index - 1]) && char.IsHighSurrogate(text[index - 2]))
                return index - 2;
            return index - 1;
        }

        int Next(int index)
        {
            if (index >= text.Length)
                return text.Length;
            if (index + 1 < text.Length && char.IsHighSurrogate(text[index]) && char.IsLowSurrogate(text[index + 1]))
                return index + 2;
            return index + 1;
        }

        void MoveTo(int index, bool select)
        {
            pos = Math.Max(0, Math.Min(index, text.Length));
            if (!select)
                selectPos = pos;
        }

        public bool DeleteSelection()
        {
            if (!hasSelection)
                return false;
            int start = Math.Min(pos, selectPos), end = Math.Max(pos, selectPos);
            text = text.Remove(start, end - start);
            pos = selectPos = start;
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            DeleteSelection();
            if (replacement == null)
                replacement = "";
            if (!multiline)
                replacement = replacement.Replace("\r", "").Replace("\n", "");
            if (maxLength >= 0 && text.Length + replacement.Length > maxLength)
                replacement = replacement.Substring(0, Math.Max(0, maxLength - text.Length));
            text = text.Insert(pos, replacement);
            pos = selectPos = pos + replacement.Length;
        }

        public void Insert(char c)
        {
            ReplaceSelection(c.ToString());
        }

        public bool Backspace()
        {
            if (DeleteSelection())
                return true;
            if (pos == 0)
                return false;
            int start = Previous(pos);
            text = text.Remove(start, pos - start);
            pos = selectPos = start;
            return true;
        }

        public bool Delete()
        {
            if (DeleteSelection())
                return true;
            if (pos >= text.Length)
                return false;
            int end = Next(pos);
            text = text.Remove(pos, end - pos);
            return true;
        }

        public void SelectAll()
        {
            selectPos = 0;
            pos = text.Length;
        }

        public void Copy()
        {
            // A password field's text stays out of the copy buffer.
            if (hasSelection && mask == 0)
                GUIUtility.systemCopyBuffer = SelectedText;
        }

        public bool Cut()
        {
            if (!hasSelection || mask != 0)
                return false;
            Copy();
            return DeleteSelection();
        }

        public bool Paste()
        {
            string pasted = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(pasted))
                return false;
            ReplaceSelection(pasted);
            return true;
        }

        int LineStart(int index)
        {
            int newline = index > 0 ? text.LastIndexOf('\n', index - 1) : -1;
            return newline + 1;
        }

        int LineEnd(int index)
        {
            int newline = text.IndexOf('\n', index);
            return newline < 0 ? text.Length : newline;
        }

        public void MoveCursorToPosition(Vector2 cursorPosition, bool select)
        {
            int index = style.GetCursorStringIndex(position, new GUIContent(mask == 0 ? text : new string(mask, text.Length)), cursorPosition);
            MoveTo(index, select);
        }

        public void SelectCurrentWord()
        {
            int start = pos, end = pos;
            while (start > 0 && char.IsLetterOrDigit(text[start - 1]))
                --start;
            while (end < text.Length && char.IsLetterOrDigit(text[end]))
                ++end;
            selectPos = start;
            pos = end;
        }

        // One key-down: editing keys and shortcuts, or a typed character. True when the
        // field acted on it.
        public bool HandleKey(Event evt)
        {
            bool shortcut = evt.control || evt.command;
            switch (evt.keyCode)
            {
            case KeyCode.LeftArrow:
                MoveTo(hasSelection && !evt.shift ? Math.Min(pos, selectPos) : Previous(pos), evt.shift);
                return true;
            case KeyCode.RightArrow:
                MoveTo(hasSelection && !evt.shift ? Math.Max(pos, selectPos) : Next(pos), evt.shift);
                return true;
            case KeyCode.Home:
                MoveTo(multiline ? LineStart(pos) : 0, evt.shift);
                return true;
            case KeyCode.End:
                MoveTo(multiline ? LineEnd(pos) : text.Length, evt.shift);
                return true;
            case KeyCode.UpArrow:
                MoveTo(multiline ? Math.Max(0, LineStart(pos) - 1) : 0, evt.shift);
                return true;
            case KeyCode.DownArrow:
                MoveTo(multiline ? Math.Min(text.Length, LineEnd(pos) + 1) : text.Length, evt.shift);
                return true;
            case KeyCode.Backspace:
                Backspace();
                return true;
            case KeyCode.Delete:
                Delete();
                return true;
            case KeyCode.A:
                if (shortcut)
                {
                    SelectAll();
                    return true;
                }
                break;
            case KeyCode.C:
                if (shortcut)
                {
                    Copy();
                    return true;
                }
                break;
            case KeyCode.X:
                if (shortcut)
                {
                    Cut();
                    return true;
                }
                break;
            case KeyCode.V:
                if (shortcut)
                {
                    Paste();
                    return true;
                }
                break;
            }
            char c = evt.character;
            // Tab moves the focus; other control characters type nothing.
            if (c == '\t' || c == (char)25 || shortcut)
                return false;
            if (c == '\n' || c == '\r')
            {
                if (!multiline)
                    return false;
                Insert('\n');
                return true;
            }
            if (c >= ' ' && c != (char)127)
            {
                if (maxLength >= 0 && text.Length >= maxLength && !hasSelection)
                    return true;
                Insert(c);
                return true;
            }
            return false;
        }
    }
}
