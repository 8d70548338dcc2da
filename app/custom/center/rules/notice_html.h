#pragma once

// The service's announcement as the notice dialog shows it: the backend's
// HTML cleaned of empty anchors, heading-link spans, empty paragraphs and
// runs of line breaks, stripped of everything that would reach outside
// (pictures, scripts, style blocks, frames, background pictures), under the
// edition's style sheet; and the one rule for what a tapped link may open.

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace brisel::notice {

// The four cleaning steps, in order, each matched without regard to case
// and with Unicode white space.
QString sanitizeHtml(const QString& html);

// Removes what the rich-text renderer would load or run: <img>, <script>,
// <style>, <iframe>, <object>, <embed>, <link>, <meta>, <base> (with their
// content where they have one), background attributes and style attributes
// that name a url(...).
QString stripRemoteContent(const QString& html);

// The style sheet: tag name and its CSS declarations, in order.
const std::vector<std::pair<QString, QString>>& styleMap();
QString styleSheet();

// The document the dialog renders: the cleaned announcement (or the
// placeholder paragraph for an empty one) under the style sheet.
QString document(const QString& announce);

inline QString placeholderHtml() { return QStringLiteral("<p>暂无公告内容</p>"); }
inline QString openFailedText() { return QStringLiteral("链接打开失败，请稍后再试"); }
inline QString malformedText() { return QStringLiteral("链接格式不正确"); }

// What a tapped link may open: an http or https address with a host.
// None for anything else (the malformed-link message).
std::optional<QUrl> linkTarget(const QString& link);

}  // namespace brisel::notice
