#include "verify/ArLookup.h"

namespace verify {

ArVerdict ArAnswer::Verdict(const ArDiscIds& ids, int track, quint32 v1, quint32 v2) const {
    switch (Result) {
    case Kind::Found:
        return Judge(Responses, ids, track, v1, v2);
    case Kind::NotFound: {
        ArVerdict verdict;
        verdict.Result = ArVerdict::Kind::NotInDatabase;
        return verdict;
    }
    case Kind::Failed:
        break;
    }
    ArVerdict verdict;
    verdict.Why = Why;
    return verdict;
}

ArLookup::ArLookup(platform::WebService& service, QObject* parent)
    : QObject(parent), FService(&service) {}

ArLookup::~ArLookup() {
    if (FService)
        for (const auto& [request, handler] : FPending)
            FService->Cancel(request);
}

ArAnswer ArLookup::AnswerOf(const platform::WebReply& reply) {
    ArAnswer answer;
    switch (reply.Error) {
    case platform::WebReply::Failure::None:
        break;
    case platform::WebReply::Failure::NoNetwork:
        answer.Why = QStringLiteral("offline");
        return answer;
    case platform::WebReply::Failure::Timeout:
        answer.Why = QStringLiteral("no answer in time");
        return answer;
    case platform::WebReply::Failure::Busy:
        answer.Why = QStringLiteral("the service is busy");
        return answer;
    case platform::WebReply::Failure::TooLarge:
        answer.Why = QStringLiteral("answer too large");
        return answer;
    case platform::WebReply::Failure::Redirected:
        answer.Why = QStringLiteral("redirected elsewhere");
        return answer;
    }
    // The service keeps no file for a disc nobody has sent in.
    if (reply.Status == 404) {
        answer.Result = ArAnswer::Kind::NotFound;
        return answer;
    }
    if (reply.Status != 200) {
        answer.Why = QStringLiteral("the service answered %1").arg(reply.Status);
        return answer;
    }
    QString error;
    std::optional<std::vector<ArResponse>> responses = ParseDbar(reply.Body, &error);
    if (!responses) {
        answer.Why = QStringLiteral("its answer is damaged: ") + error;
        return answer;
    }
    answer.Result = ArAnswer::Kind::Found;
    answer.Responses = std::move(*responses);
    return answer;
}

void ArLookup::Lookup(const ArDiscIds& ids, Handler onAnswer) {
    if (!FService) return;
    // The handler is kept here so that a lookup dropped with the client is never answered.
    auto request = std::make_shared<quint64>(0);
    *request = FService->Get(ids.Path(), [this, request](const platform::WebReply& reply) {
        const auto found = FPending.find(*request);
        if (found == FPending.end()) return;
        Handler handler = std::move(found->second);
        FPending.erase(found);
        if (handler) handler(AnswerOf(reply));
    });
    FPending[*request] = std::move(onAnswer);
}

} // namespace verify
