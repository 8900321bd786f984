/*
 * Runs command-line tools through the shell and turns the PPM files they write into pixel arrays.
 * RenderPdfPage and ExtractPdfImages quote their paths, let the tool write next to the PDF under a
 * name derived from it, load the result with ReadPpm and delete it. The PDF's folder must
 * therefore be writable.
 */
#include "tests/support/PdfTools.h"

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

std::string RunTool(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int result = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, the same as a pipe that could not
    // be opened.
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::string ShellQuoted(const CString& path)
{
    std::string quoted = "'";
    for (const char c : std::string(path.GetString())) {
        // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

BOOL ReadPpm(const CString& path, SRenderedPage* page)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    if (!in)
        return FALSE;
    std::string magic;
    int maxValue = 0;
    in >> magic >> page->width >> page->height >> maxValue;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixel bytes that
    // happen to equal a space or newline.
    in.get();
    if (magic != "P6" || page->width <= 0 || page->height <= 0 || maxValue != 255)
        return FALSE;
    std::vector<unsigned char> bytes(static_cast<size_t>(page->width) * static_cast<size_t>(page->height) * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return FALSE;
    page->pixels.resize(bytes.size() / 3);
    // Pixels lie row by row: in a page 2 wide, pixel (1, 1) has i = 3 and takes bytes 9, 10 and
    // 11.
    for (size_t i = 0; i < page->pixels.size(); ++i)
        page->pixels[i] = RGB(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    return TRUE;
}

BOOL RenderPdfPage(const CString& pdf, int dpi, SRenderedPage* page, const CRect* crop)
{
    const CString base = pdf + "-page";
    std::string area;
    if (crop)
        area = " -x " + std::to_string(crop->left) + " -y " + std::to_string(crop->top) + " -W " +
               std::to_string(crop->Width()) + " -H " + std::to_string(crop->Height());
    int status = 0;
    // With -singlefile pdftoppm adds no page number to the name, so the output is exactly base
    // plus .ppm.
    RunTool("pdftoppm -r " + std::to_string(dpi) + area + " -aa no -aaVector no -singlefile -f 1 -l 1 " + ShellQuoted(pdf) +
                " " + ShellQuoted(base),
            &status);
    const CString file = base + ".ppm";
    const BOOL read = status == 0 && ReadPpm(file, page);
    std::remove(file.GetString());
    return read;
}

std::vector<SRenderedPage> ExtractPdfImages(const CString& pdf)
{
    std::vector<SRenderedPage> images;
    const CString base = pdf + "-image";
    int status = 0;
    RunTool("pdfimages " + ShellQuoted(pdf) + " " + ShellQuoted(base), &status);
    // Numbering starts at 000, and the first file that is missing or not a P6 image ends the list.
    for (int i = 0; status == 0; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%03d.ppm", i);
        const CString file = base + suffix;
        SRenderedPage image;
        if (!ReadPpm(file, &image))
            break;
        std::remove(file.GetString());
        images.push_back(image);
    }
    return images;
}
