// A test console whose account routes are served by the authentication library itself, so that
// the app is tried against the answers, cookies and origin check of the real thing. Beside them
// sit the console's own routes the app and the agent call: the site configuration, the local
// node group (which asks the library for the session) and the agent's check-in.
//
//   node server.mjs --codes FILE [--port N] [--secret S] [--require-email-verification]
//                   [--rate-limit]
//
// Prints "listening on http://127.0.0.1:PORT" once it answers. Loopback only. Every e-mail code
// is appended to FILE as one JSON line {"email", "otp", "type"} instead of being sent.
import { appendFileSync } from "node:fs";
import { createServer } from "node:http";
import { randomBytes, timingSafeEqual } from "node:crypto";

function option(name) {
    const at = process.argv.indexOf(name);
    return at >= 0 ? process.argv[at + 1] : undefined;
}
const flag = (name) => process.argv.includes(name);

const codesFile = option("--codes");
if (!codesFile) {
    console.error("real console: --codes FILE is required");
    process.exit(2);
}
// Fixed, so that a restarted console signs cookies as the one before it did.
const secret = option("--secret") ?? "narvex-real-console-test-secret-0123456789";

// The library reads the port-bearing address it is served at (its origin check trusts it), so
// the server listens first and the library is set up with the port it got.
const server = createServer();
await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(Number(option("--port") ?? 0), "127.0.0.1", resolve);
});
const baseURL = `http://127.0.0.1:${server.address().port}`;

// Loaded after the address is known; the library needs globalThis.crypto, which Node 18 gives
// only with --experimental-global-webcrypto (the test passes it there).
const { betterAuth } = await import("better-auth");
const { toNodeHandler } = await import("better-auth/node");
const { memoryAdapter } = await import("better-auth/adapters/memory");
const { emailOTP } = await import("better-auth/plugins");

const db = { user: [], session: [], account: [], verification: [], rateLimit: [] };
const auth = betterAuth({
    baseURL,
    secret,
    database: memoryAdapter(db),
    emailAndPassword: {
        enabled: true,
        requireEmailVerification: flag("--require-email-verification"),
    },
    // Off by default outside production; on, it is the library's production default.
    rateLimit: { enabled: flag("--rate-limit") },
    plugins: [
        emailOTP({
            async sendVerificationOTP({ email, otp, type }) {
                appendFileSync(codesFile, JSON.stringify({ email, otp, type }) + "\n");
            },
        }),
    ],
    telemetry: { enabled: false },
    // Its warnings (a wrong password, a rate limit keyed on no client address) are the test's
    // point, not news.
    logger: { level: "error" },
});
const authHandler = toNodeHandler(auth);

const site = {
    SITE_NAME: "Narvex 测试控制台",
    SITE_DESCRIPTION: "",
    NOTICE: "",
    LOGO_URL: "",
    ALLOW_REGISTER: true,
};
// User id -> node token.
const nodeTokens = new Map();

function answer(res, status, body) {
    const text = JSON.stringify(body);
    res.writeHead(status, {
        "Content-Type": "application/json",
        "Content-Length": Buffer.byteLength(text),
    });
    res.end(text);
}

function headersOf(req) {
    const headers = new Headers();
    for (const [name, value] of Object.entries(req.headers)) {
        for (const one of Array.isArray(value) ? value : [value]) headers.append(name, one);
    }
    return headers;
}

function knownToken(token) {
    const given = Buffer.from(token);
    for (const known of nodeTokens.values()) {
        const candidate = Buffer.from(known);
        if (candidate.length === given.length && timingSafeEqual(candidate, given)) return true;
    }
    return false;
}

server.on("request", async (req, res) => {
    try {
        const path = new URL(req.url, baseURL).pathname;
        if (path.startsWith("/api/auth/")) return await authHandler(req, res);
        if (req.method === "GET" && path === "/api/system/config/site") return answer(res, 200, site);
        if (req.method === "POST" && path === "/api/node/group/local") {
            const session = await auth.api.getSession({ headers: headersOf(req) });
            if (!session) return answer(res, 401, { message: "Unauthorized", code: "UNAUTHORIZED" });
            const userId = session.user.id;
            if (!nodeTokens.has(userId)) nodeTokens.set(userId, randomBytes(24).toString("hex"));
            return answer(res, 200, { id: "local", name: "本地节点组", token: nodeTokens.get(userId) });
        }
        if (req.method === "POST" && path === "/api/node/checkin") {
            const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? "");
            if (bearer && knownToken(bearer[1])) return answer(res, 200, { ok: true });
            return answer(res, 401, { message: "Unknown node" });
        }
        answer(res, 404, { message: "Not found" });
    } catch (error) {
        console.error("real console:", error);
        if (!res.headersSent) answer(res, 500, { message: "Internal error" });
        else res.end();
    }
});

for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => process.exit(0));
console.log(`listening on ${baseURL}`);
