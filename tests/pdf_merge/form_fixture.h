/*
 * Builds a one-page PDF form in memory with qpdf and writes it to a path, along with coordinates
 * at which a rendered page can be probed. Small lambdas turn PDF syntax into indirect objects,
 * appearance streams and annotations. The annotations are made first, then listed on the page,
 * then pointed back at it, and the three form fields are finally registered in the document's form
 * dictionary.
 */
#pragma once
// A filled one-page application form as form fillers write it: text fields with
// and without appearance streams, a ticked check box, an approval stamp, an ink
// signature, and annotations that only show on screen (hidden, not printed), plus a link.
#include <QFile>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace ombrix::test {

// Page 400 x 300 points; where things are, in page space.
struct FormFixture {
    // Page space has its origin at the bottom left with y upwards, so a probe in an image must
    // flip y: 175 is 125 points from the top. The points are copied by hand from the rectangles
    // below and must move with them.
    static constexpr double width = 400, height = 300;
    static constexpr double stampX = 315, stampY = 175; // centre of the red stamp
    // The tick square spans 3 to 13 in its 16-point box, so its middle is 8, added to the box
    // corner at 20, 160.
    static constexpr double tickX = 28, tickY = 168;    // centre of the check box's tick
    static constexpr double inkX = 315, inkY = 90;      // on the ink stroke
    static constexpr double hiddenX = 60, hiddenY = 75; // inside the hidden note's filled box
};

// needAppearances only sets the flag in the form dictionary; the amount field lacks an appearance
// either way. qpdf throws if the file cannot be written.
inline void writeFilledForm(const QString &path, bool needAppearances = true)
{
    QPDF pdf;
    pdf.emptyPDF();
    // Indirect objects can be shared by reference, which the fields need, being listed both on the
    // page and in the form. The parsed text itself cannot contain references; those are added
    // later with replaceKey.
    auto indirect = [&](const std::string &text) { return pdf.makeIndirectObject(QPDFObjectHandle::parse(text)); };
    // Content is drawn in the coordinates of bbox, which a viewer maps onto the annotation's
    // /Rect. Font names are looked up in the stream's own resources, so text needs withFont.
    auto form = [&](const std::string &bbox, const std::string &content, QPDFObjectHandle resources) {
        QPDFObjectHandle s = pdf.newStream(content);
        s.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        s.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        s.getDict().replaceKey("/BBox", QPDFObjectHandle::parse(bbox));
        s.getDict().replaceKey("/Resources", resources);
        return s;
    };
    QPDFObjectHandle helv =
        indirect("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", helv);
    QPDFObjectHandle withFont = QPDFObjectHandle::newDictionary();
    withFont.replaceKey("/Font", fonts);
    const QPDFObjectHandle none = QPDFObjectHandle::newDictionary();

    // An uninitialized appearance means no /AP at all. Otherwise it is a single stream or, for the
    // check box, a dictionary of streams by state.
    auto annot = [&](const std::string &dict, QPDFObjectHandle appearance) {
        QPDFObjectHandle a = indirect(dict);
        if (appearance.isInitialized()) {
            QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", appearance);
            a.replaceKey("/AP", ap);
        }
        return a;
    };

    // The value appears twice, in /V and in the drawn text, and the two must be kept equal. Flag 4
    // in /F marks an annotation as printable.
    QPDFObjectHandle name = annot(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (applicant) /V (JANE BORROWER 123) /F 4 "
        "/Rect [20 220 220 240] /DA (/Helv 10 Tf 0 g) >>",
        form("[0 0 200 20]", "/Tx BMC q BT /Helv 10 Tf 0 g 2 6 Td (JANE BORROWER 123) Tj ET Q EMC", withFont));
    // Filled in by a program that leaves the drawing to the viewer (NeedAppearances).
    QPDFObjectHandle amount = annot("<< /Type /Annot /Subtype /Widget /FT /Tx /T (amount) /V (LOAN 456000) /F 4 "
                                    "/Rect [20 190 220 210] /DA (/Helv 10 Tf 0 g) >>",
                                    QPDFObjectHandle());
    QPDFObjectHandle tickStates = QPDFObjectHandle::newDictionary();
    tickStates.replaceKey("/Yes", form("[0 0 16 16]", "0 g 3 3 10 10 re f", none));
    tickStates.replaceKey("/Off", form("[0 0 16 16]", "", none));
    // /AS picks the stream to draw, so it must match a key of tickStates.
    QPDFObjectHandle tick = annot("<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 "
                                  "/Rect [20 160 36 176] >>",
                                  tickStates);
    QPDFObjectHandle stamp = annot(
        "<< /Type /Annot /Subtype /Stamp /Name /Approved /F 4 /Rect [250 150 380 200] >>",
        form("[0 0 130 50]", "1 0 0 rg 0 0 130 50 re f BT /Helv 14 Tf 1 1 1 rg 20 18 Td (APPROVED) Tj ET", withFont));
    // The bounding box equals /Rect, so the stroke can use page coordinates directly, the same
    // ones as in /InkList.
    QPDFObjectHandle ink = annot(
        "<< /Type /Annot /Subtype /Ink /F 4 /Rect [250 60 380 120] /InkList [[255 90 375 90]] >>",
        form("[250 60 380 120]", "0 0 1 RG 6 w 255 90 m 375 90 l S", none));
    // Flag 6 is hidden plus print, and hidden wins. The green fill would give it away at hiddenX,
    // hiddenY if it were drawn.
    QPDFObjectHandle hidden = annot(
        "<< /Type /Annot /Subtype /FreeText /F 6 /Rect [20 60 200 90] /DA (/Helv 10 Tf 0 g) >>",
        form("[0 0 180 30]", "0 1 0 rg 0 0 180 30 re f BT /Helv 10 Tf 0 g 4 10 Td (HIDDEN NOTE) Tj ET", withFont));
    // Without the print flag this shows on screen but must not appear on paper.
    QPDFObjectHandle screenOnly = annot(
        "<< /Type /Annot /Subtype /FreeText /F 0 /Rect [20 20 200 50] /DA (/Helv 10 Tf 0 g) >>",
        form("[0 0 180 30]", "BT /Helv 10 Tf 0 g 4 10 Td (SCREEN ONLY) Tj ET", withFont));
    QPDFObjectHandle link = indirect("<< /Type /Annot /Subtype /Link /Rect [250 250 380 270] /Border [0 0 0] "
                                     "/A << /S /URI /URI (https://lender.example/apply) >> >>");

    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 400 300]"));
    page.replaceKey("/Resources", withFont);
    // The outlines repeat the rectangles of the three fields but belong to the page, so they show
    // even when no field is drawn.
    page.replaceKey("/Contents",
                    pdf.newStream("BT /Helv 12 Tf 0 g 20 275 Td (Loan application) Tj ET "
                                  "0.5 G 20 220 200 20 re S 20 190 200 20 re S 20 160 16 16 re S\n"));
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle a : {name, amount, tick, stamp, ink, hidden, screenOnly, link})
        annots.appendItem(a);
    page.replaceKey("/Annots", annots);
    QPDFObjectHandle pageRef = pdf.makeIndirectObject(page);
    // Page and annotations refer to each other, so this has to wait until the page is indirect.
    // The loop copies handles, not objects, so the annotations already listed on the page get the
    // key.
    for (QPDFObjectHandle a : {name, amount, tick, stamp, ink, hidden, screenOnly, link})
        a.replaceKey("/P", pageRef);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pageRef), false);

    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    // Only the widgets are form fields; each dictionary serves as both field and annotation.
    for (QPDFObjectHandle f : {name, amount, tick})
        fields.appendItem(f);
    QPDFObjectHandle acroForm = QPDFObjectHandle::newDictionary();
    acroForm.replaceKey("/Fields", fields);
    // A viewer that draws the amount itself looks up /Helv from its /DA here.
    QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
    dr.replaceKey("/Font", fonts);
    acroForm.replaceKey("/DR", dr);
    acroForm.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
    acroForm.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(needAppearances));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroForm));

    const QByteArray file = QFile::encodeName(path);
    QPDFWriter writer(pdf, file.constData());
    writer.write();
}

} // namespace ombrix::test
